#pragma once

#include <string>

class QIcon;
class QPixmap;

// The file name, without folder and extension, of a command's picture: its name in lower case with every
// run of other characters than letters and digits turned into one "-" ("Black / White Toggle" gives
// "black-white-toggle").
std::string CommandIconFileName(const std::string& commandName);
// Whether the program holds a picture for the command of that name.
bool HasCommandPicture(const std::string& commandName);
// The tool-box picture of a command: its drawing from the program's pictures, or, when there is none, the
// command's initials in a framed square, so a button never goes without a picture.
QIcon CommandIcon(const std::string& commandName);
// A picture of the program's resources by its file name without extension ("paging-40910"), drawn at
// width x height pixels; a null pixmap when the program holds no such picture.
QPixmap ResourcePicture(const std::string& fileName, int width, int height);
