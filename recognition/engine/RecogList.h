#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image/PageImage.h"
#include "recognition/engine/RecogJob.h"

class CRecogList;

// One entry of a recognition job list. A group item carries the name of a score part and an empty group
// list and begins that part; the page items of the part follow it. A page item names an image file and a
// page inside it and holds, once loaded, the page as read from the file and its two working images: the
// 1-bit page in the recognisers' form (set bits are paper) and an 8-bit grey page (ink 0, paper 255).
class CRecogItem {
public:
    CRecogItem(std::string path, int page, std::unique_ptr<CRecogList> group);
    ~CRecogItem();
    CRecogItem(const CRecogItem&) = delete;
    CRecogItem& operator=(const CRecogItem&) = delete;

    const std::string& GetPath() const { return m_path; }
    int GetPage() const { return m_page; }
    bool IsGroup() const { return m_group != nullptr; }
    // The pages of a group item; null for a page item.
    CRecogList* GetGroupList() const { return m_group.get(); }

    // Both working images hold pixels.
    bool HasWorkingImages() const;
    // Loads the item's page with its depth kept and, with makeWorkingCopies, makes the working images:
    // deeper than 8 bits is made grey first; 8 bits is binarised at the automatic threshold; 1 bit is copied
    // to grey; 2 to 7 bits gets no working images. True when the working images exist (or, without
    // makeWorkingCopies, when the page was read). True at once when they exist already.
    bool LoadPageImage(bool makeWorkingCopies);
    // The page was read but its depth (2 to 7 bits) gives no working images: the run passes it over.
    bool HasUnreadableDepth() const;
    // Frees the working images (the page as read is kept only until the working copies are made).
    void FreeWorkingImages();
    // Turns both working images by angle degrees in place (three shears, size kept); false when the 1-bit
    // page could not be turned.
    bool RotateWorkingImages(double angle);

    PageImage* GetWorkingImage() { return &m_working; }
    PageImage* GetGreyImage() { return &m_grey; }
    const PageImage* GetSourceImage() const { return &m_source; }

private:
    std::string m_path;
    int m_page = 0;
    std::unique_ptr<CRecogList> m_group;
    PageImage m_source;
    PageImage m_working;
    PageImage m_grey;
};

// The job list of a recognition run: group items and page items in the order the user set. The list hands
// out its items one by one from a cursor, and keeps the options every job of the run takes, the job count and
// the largest page width and height that the recognise command reads.
class CRecogList {
public:
    CRecogList() = default;
    ~CRecogList();
    CRecogList(const CRecogList&) = delete;
    CRecogList& operator=(const CRecogList&) = delete;

    void AddItem(std::unique_ptr<CRecogItem> item) { m_items.push_back(std::move(item)); }
    int GetCount() const { return int(m_items.size()); }
    CRecogItem* GetItem(int i) const;
    // Hands every item over and leaves the list empty.
    std::vector<std::unique_ptr<CRecogItem>> TakeItems();

    // Cursor and last position back to the head; true.
    bool ResetCursor();
    // The head's item, cursor past it; null for an empty list.
    CRecogItem* GetFirstItem();
    // The item at the cursor, cursor past it; null at the end.
    CRecogItem* GetNextItem();

    const TRecogOptions& GetOptions() const { return m_options; }
    void SetOptions(const TRecogOptions& options) { m_options = options; }
    int GetJobCount() const { return m_jobCount; }
    void SetJobCount(int count) { m_jobCount = count; }
    // Inches: pixels divided by the page's dots per inch.
    double GetLargestWidth() const { return m_largestWidth; }
    double GetLargestHeight() const { return m_largestHeight; }
    void SetLargestPage(double width, double height) {
        m_largestWidth = width;
        m_largestHeight = height;
    }

private:
    std::vector<std::unique_ptr<CRecogItem>> m_items;
    size_t m_cursor = 0;
    size_t m_last = 0;
    TRecogOptions m_options;
    int m_jobCount = 0;
    double m_largestWidth = 0;
    double m_largestHeight = 0;
};
