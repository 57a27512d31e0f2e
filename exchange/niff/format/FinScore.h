#pragma once

#include <cstdint>
#include <new>
#include <vector>

#include "exchange/niff/format/NiffChunk.h"
#include "exchange/niff/format/NiffChunkKinds.h"
#include "exchange/niff/format/NiffTables.h"

// The NIFF container: 'RIFX', the form type ('NIFF' or 'FFIN'), then LIST 'setp' and LIST 'data', created
// by the constructor in that order. It keeps a table of the pages of 'data', the systems of each page and
// the staves of each system, with the current page, system and staff, and it creates every chunk, list and
// tag of the file through its factories.
//
// Factory names: chunk class chk_X is created by NewX, tag class tag_X by NewTag_X:
//     chk_TimeSlice* slice = score.NewTimeSlice();         // into the current staff list
//     chk_PageHdr* header = score.NewPageHdr(pageList);    // into the list given
//     chk_lText* text = score.NewlText();                  // the long layouts keep their lower-case l
//     chk_ICOP* info = score.NewICOP(infoList);
//     tag_Width* width = score.NewTag_Width(header);
// A chunk factory takes the list to append the chunk to, or null for the current staff list; a tag factory
// takes the chunk to append the tag to. Every factory answers null when memory runs out (or when there is
// no list or chunk to add to); the container's error flag is then set and nothing else in the tree has
// changed. A pointer a factory answers stays valid as long as the container lives.
//
// Write(buffer), inherited from chunk, appends the whole file.
class finscore : public finlist {
public:
    static constexpr uint32_t kFormNiff = MakeFourCC("NIFF");
    static constexpr uint32_t kFormFfin = MakeFourCC("FFIN");

    explicit finscore(uint32_t formType);

    // The whole file as one buffer.
    std::vector<uint8_t> GetBytes() const;

    finlist* GetSetup() const { return m_setup; }
    finlist* GetData() const { return m_data; }

    // Set by any factory that ran out of memory or had nowhere to add its object.
    bool HasError() const { return m_error; }

    // ----- Page, system and staff lists
    // A LIST 'page' appended to 'data'; it becomes the current page, the current system and staff none.
    finlist* NewPage();
    // A LIST 'syst' appended to the page (−1: the current page); the page and the new system become current,
    // the current staff none.
    finlist* NewSystem(int page = -1);
    // A LIST 'staf' appended to the system of the page (−1: the current ones); they become current and the
    // new staff becomes the current staff.
    finlist* NewStaff(int system = -1, int page = -1);
    // A LIST of the type appended to the parent ('prts', 'fnts', 'INFO' under 'setp'; 'grup' under a system).
    finlist* NewList(finlist* parent, uint32_t listType);

    int GetCurrentPage() const { return m_page; }
    int GetCurrentSystem() const { return m_system; }
    int GetCurrentStaff() const { return m_staff; }
    int GetPageCount() const { return int(m_pages.size()); }
    int GetSystemCount(int page) const;
    int GetStaffCount(int system, int page) const;
    // The lists by index; null when an index is out of range (−1 means the current one).
    finlist* GetPageList(int page = -1) const;
    finlist* GetSystemList(int system = -1, int page = -1) const;
    finlist* GetStaffList(int staff = -1, int system = -1, int page = -1) const;

    // ----- Chunk factories
    chk_LengthTbl* NewLengthTbl(finlist* list = nullptr);
    chk_lLengthTbl* NewlLengthTbl(finlist* list = nullptr);
    chk_StringTbl* NewStringTbl(finlist* list = nullptr);
    chk_FFINInfo* NewFFINInfo(finlist* list = nullptr);
    chk_PartDescr* NewPartDescr(finlist* list = nullptr);
    chk_lPartDescr* NewlPartDescr(finlist* list = nullptr);
    chk_FontDescr* NewFontDescr(finlist* list = nullptr);
    chk_lFontDescr* NewlFontDescr(finlist* list = nullptr);
    chk_StaffGrp* NewStaffGrp(finlist* list = nullptr);
    chk_IART* NewIART(finlist* list = nullptr);
    chk_ICOP* NewICOP(finlist* list = nullptr);
    chk_IENG* NewIENG(finlist* list = nullptr);
    chk_INAM* NewINAM(finlist* list = nullptr);
    chk_ISFT* NewISFT(finlist* list = nullptr);
    chk_PageHdr* NewPageHdr(finlist* list = nullptr);
    chk_SystemHdr* NewSystemHdr(finlist* list = nullptr);
    chk_StaffHdr* NewStaffHdr(finlist* list = nullptr);
    chk_TimeSlice* NewTimeSlice(finlist* list = nullptr);
    chk_Stem* NewStem(finlist* list = nullptr);
    chk_Notehead* NewNotehead(finlist* list = nullptr);
    chk_Rest* NewRest(finlist* list = nullptr);
    chk_Accidental* NewAccidental(finlist* list = nullptr);
    chk_AugmnDot* NewAugmnDot(finlist* list = nullptr);
    chk_Parenthesis* NewParenthesis(finlist* list = nullptr);
    chk_Articln* NewArticln(finlist* list = nullptr);
    chk_Ornament* NewOrnament(finlist* list = nullptr);
    chk_Tremolo* NewTremolo(finlist* list = nullptr);
    chk_Beam* NewBeam(finlist* list = nullptr);
    chk_Tie* NewTie(finlist* list = nullptr);
    chk_Slur* NewSlur(finlist* list = nullptr);
    chk_Tuplet* NewTuplet(finlist* list = nullptr);
    chk_Glissando* NewGlissando(finlist* list = nullptr);
    chk_Arpeggio* NewArpeggio(finlist* list = nullptr);
    chk_Clef* NewClef(finlist* list = nullptr);
    chk_KeySgn* NewKeySgn(finlist* list = nullptr);
    chk_TimeSgn* NewTimeSgn(finlist* list = nullptr);
    chk_Barline* NewBarline(finlist* list = nullptr);
    chk_RepeatSign* NewRepeatSign(finlist* list = nullptr);
    chk_Dynamic* NewDynamic(finlist* list = nullptr);
    chk_Hairpin* NewHairpin(finlist* list = nullptr);
    chk_OctaveSign* NewOctaveSign(finlist* list = nullptr);
    chk_lOctaveSign* NewlOctaveSign(finlist* list = nullptr);
    chk_PedalPiano* NewPedalPiano(finlist* list = nullptr);
    chk_Fingering* NewFingering(finlist* list = nullptr);
    chk_Tempo* NewTempo(finlist* list = nullptr);
    chk_lTempo* NewlTempo(finlist* list = nullptr);
    chk_Text* NewText(finlist* list = nullptr);
    chk_lText* NewlText(finlist* list = nullptr);
    chk_Lyric* NewLyric(finlist* list = nullptr);
    chk_lLyric* NewlLyric(finlist* list = nullptr);

    // ----- Tag factories
    tag_AbsPlace* NewTag_AbsPlace(finchunkbase* owner);
    tag_AlterEnd* NewTag_AlterEnd(finchunkbase* owner);
    tag_AnchorOvr* NewTag_AnchorOvr(finchunkbase* owner);
    tag_BezierIn* NewTag_BezierIn(finchunkbase* owner);
    tag_BezierOut* NewTag_BezierOut(finchunkbase* owner);
    tag_FontID* NewTag_FontID(finchunkbase* owner);
    tag_GraceNote* NewTag_GraceNote(finchunkbase* owner);
    tag_Height* NewTag_Height(finchunkbase* owner);
    tag_ID* NewTag_ID(finchunkbase* owner);
    tag_Invisible* NewTag_Invisible(finchunkbase* owner);
    tag_LogPlace* NewTag_LogPlace(finchunkbase* owner);
    tag_LyricVOff* NewTag_LyricVOff(finchunkbase* owner);
    tag_MEndSys* NewTag_MEndSys(finchunkbase* owner);
    tag_MStartSys* NewTag_MStartSys(finchunkbase* owner);
    tag_NumFlags* NewTag_NumFlags(finchunkbase* owner);
    tag_NumNodes* NewTag_NumNodes(finchunkbase* owner);
    tag_PartID* NewTag_PartID(finchunkbase* owner);
    tag_RefPointOvr* NewTag_RefPointOvr(finchunkbase* owner);
    tag_Slashed* NewTag_Slashed(finchunkbase* owner);
    tag_SmallSize* NewTag_SmallSize(finchunkbase* owner);
    tag_StaffName* NewTag_StaffName(finchunkbase* owner);
    tag_TieDir* NewTag_TieDir(finchunkbase* owner);
    tag_TupletDes* NewTag_TupletDes(finchunkbase* owner);
    tag_VoiceID* NewTag_VoiceID(finchunkbase* owner);
    tag_Width* NewTag_Width(finchunkbase* owner);
    tag_MultiSPart* NewTag_MultiSPart(finchunkbase* owner);
    tag_SPartID* NewTag_SPartID(finchunkbase* owner);
    tag_lSPartID* NewTag_lSPartID(finchunkbase* owner);

    // For tests of the out-of-memory path: the factory call after the given number of successful ones fails
    // as if memory had run out; the calls after it succeed again (−1, the default: no call fails).
    void FailAllocationAfter(int successfulCalls) { m_failCountdown = successfulCalls; }

private:
    struct SSystem {
        finlist* list = nullptr;
        std::vector<finlist*> staves;
    };
    struct SPage {
        finlist* list = nullptr;
        std::vector<SSystem> systems;
    };

    template <class T> T* NewChunk(finlist* list);
    template <class T> T* NewTag(finchunkbase* owner);
    // Throws std::bad_alloc when the test hook says this call fails.
    void CheckInjectedFailure();
    int ResolvePage(int page) const;
    int ResolveSystem(int system, int page) const;

    finlist* m_setup = nullptr;
    finlist* m_data = nullptr;
    std::vector<SPage> m_pages;
    int m_page = -1;
    int m_system = -1;
    int m_staff = -1;
    bool m_error = false;
    int m_failCountdown = -1;
};
