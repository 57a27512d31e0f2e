#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "tools/classifiers/ExampleFileReader.h"
#include "tools/classifiers/HeldOutNetCheck.h"

// The examples committed for the test of the compiled-in nets (tests/data/classifiers): a few held-out
// examples per net that the program answers rightly and surely, each a raw picture file <net>-<i>.raw of
// 29 x 29 grey values (rows top first), listed in net-examples.txt, one line "<net><tab><file><tab><class>"
// each (the net by its name literal, the class the net answered); lines starting with '#' are comments.
// A table built, embedded or reordered wrongly then answers other classes.

inline constexpr char kCommittedExampleIndex[] = "net-examples.txt";

struct SCommittedNetExample {
    std::string net;  // the net's name literal
    std::string file; // the picture's file name in the folder
    int classId = 0;
    std::array<uint8_t, kExamplePictureBytes> picture{};
};

// Positions in `answers` of up to `count` answers that are right and sure (margin at least kSureMargin),
// other ink left out, spread over the classes: each class (by class id) takes one in turn, a last partial
// turn going to classes evenly spaced among those left, and a class's picks lie evenly over its answers. The
// same answers always give the same picks, in record order.
std::vector<size_t> PickCommittedExamples(std::span<const SHeldOutAnswer> answers, int count);

// Picks up to perNet examples of every checked net from its answers, reads their pictures from the examples
// folder and writes them with the index into `folder` (made when absent). Pictures of an earlier index
// (<net>-<i>.raw) that the new one does not list are removed. False with a one-line `error` when a file
// cannot be read or written.
bool WriteCommittedNetExamples(const std::vector<SNetCheckFigures>& nets,
                               const std::filesystem::path& examples, const std::filesystem::path& folder,
                               int perNet, std::vector<SCommittedNetExample>& written, std::string& error);

// Reads the index of `folder` and every picture it lists. False with a one-line `error` when the index cannot
// be read, a line is not net, file and class, a file name has a folder part, or a picture is not exactly
// 29 x 29 bytes.
bool ReadCommittedNetExamples(const std::filesystem::path& folder,
                              std::vector<SCommittedNetExample>& examples, std::string& error);
