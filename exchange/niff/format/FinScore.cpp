/*
 * Builds a tree of chunk lists for a score and writes it out as bytes. Pages, systems and staves
 * are lists nested under the data list, and m_pages mirrors that nesting with plain pointers so
 * they can be found by index. A cursor of page, system and staff follows the latest list created,
 * and chunks made without a list go to the cursor's staff. Creation methods turn std::bad_alloc or
 * a missing parent into a null result and set m_error, which nothing here clears, so a caller can
 * make many calls and still learn that one failed.
 */
#include "exchange/niff/format/FinScore.h"

#include <memory>

// The setup list is added before the data list, which fixes their order among the children. The
// tree is handed ownership of both; m_setup and m_data are plain pointers into it.
finscore::finscore(uint32_t formType) : finlist(formType, MakeFourCC("RIFX")) {
    m_setup = static_cast<finlist*>(AddChunk(std::make_unique<finlist>(MakeFourCC("setp"))));
    m_data = static_cast<finlist*>(AddChunk(std::make_unique<finlist>(MakeFourCC("data"))));
}

// The size is reserved up front so that Write can append without repeated regrowth. Unlike the
// creation methods, this one does not catch std::bad_alloc, so a failure here reaches the caller.
std::vector<uint8_t> finscore::GetBytes() const {
    std::vector<uint8_t> out;
    out.reserve(size_t(GetWireSize()));
    Write(out);
    return out;
}

// Simulates running out of memory at a chosen call. A negative countdown means off; a countdown of
// 2 lets two calls pass and makes the third throw. The creation methods call it inside their try
// block, so the simulated failure takes the same path as a real one.
void finscore::CheckInjectedFailure() {
    if (m_failCountdown < 0)
        return;
    if (m_failCountdown == 0) {
        m_failCountdown = -1; // one call fails, the next ones succeed again
        throw std::bad_alloc();
    }
    --m_failCountdown;
}

// Shared body of the chunk creators below. The chunk is appended to the list before its pointer is
// returned, so callers fill in fields on an object already in the tree, and the order of calls is
// the order of chunks in the list.
template <class T> T* finscore::NewChunk(finlist* list) {
    if (list == nullptr)
        list = GetStaffList();
    // Still null when the cursor has no staff, for instance after NewPage or NewSystem and before
    // the next NewStaff.
    if (list == nullptr) {
        m_error = true;
        return nullptr;
    }
    try {
        CheckInjectedFailure();
        return static_cast<T*>(list->AddChunk(std::make_unique<T>()));
    } catch (const std::bad_alloc&) {
        m_error = true;
        return nullptr;
    }
}

// Shared body of the tag creators below. A tag has no default owner, so a null from a failed chunk
// creation can be passed straight in: it yields null again and sets m_error instead of crashing.
template <class T> T* finscore::NewTag(finchunkbase* owner) {
    if (owner == nullptr) {
        m_error = true;
        return nullptr;
    }
    try {
        CheckInjectedFailure();
        return static_cast<T*>(owner->AddTag(std::make_unique<T>()));
    } catch (const std::bad_alloc&) {
        m_error = true;
        return nullptr;
    }
}

// Maps -1 to the current page and turns an index outside m_pages into -1, so callers need only
// test the sign. With no pages yet, the result is -1 as well.
int finscore::ResolvePage(int page) const {
    if (page == -1)
        page = m_page;
    return page >= 0 && page < int(m_pages.size()) ? page : -1;
}

// Expects a page that ResolvePage has already checked, because it indexes m_pages with it; a
// negative page passes through as -1, which lets callers chain the two and test only the system.
int finscore::ResolveSystem(int system, int page) const {
    if (page < 0)
        return -1;
    // The cursor's system belongs to the cursor's page alone. With page 1 current, asking for
    // system -1 on page 0 gives -1, not the system of the same number there.
    if (system == -1)
        system = page == m_page ? m_system : -1;
    return system >= 0 && system < int(m_pages[size_t(page)].systems.size()) ? system : -1;
}

finlist* finscore::NewPage() {
    try {
        CheckInjectedFailure();
        // Room is made before the list joins the tree. If growth threw afterwards, the tree would
        // hold a page that m_pages does not know. Growing may also move the entries, so references
        // to them must not be kept across this call, while the list pointers stay good.
        m_pages.reserve(m_pages.size() + 1);
        finlist* list =
            static_cast<finlist*>(m_data->AddChunk(std::make_unique<finlist>(MakeFourCC("page"))));
        m_pages.emplace_back().list = list; // capacity is reserved: cannot throw
        m_page = int(m_pages.size()) - 1;
        // A new page has no systems or staves, so the old positions must go; otherwise later
        // chunks could be looked up under the wrong parent.
        m_system = -1;
        m_staff = -1;
        return list;
    } catch (const std::bad_alloc&) {
        m_error = true;
        return nullptr;
    }
}

// Adds a system to the given page, or to the current one for -1. An earlier page may be named, and
// the cursor then moves back to it.
finlist* finscore::NewSystem(int page) {
    page = ResolvePage(page);
    if (page < 0) {
        m_error = true;
        return nullptr;
    }
    SPage& entry = m_pages[size_t(page)];
    try {
        CheckInjectedFailure();
        // Same order as in NewPage: reserve, then add to the tree, then record, so that a throw
        // leaves the index and cursor matching the tree.
        entry.systems.reserve(entry.systems.size() + 1);
        finlist* list =
            static_cast<finlist*>(entry.list->AddChunk(std::make_unique<finlist>(MakeFourCC("syst"))));
        entry.systems.emplace_back().list = list;
        // The cursor moves only once nothing more can throw, so a failed call leaves the previous
        // system and staff current.
        m_page = page;
        m_system = int(entry.systems.size()) - 1;
        m_staff = -1;
        return list;
    } catch (const std::bad_alloc&) {
        m_error = true;
        return nullptr;
    }
}

// Adds a staff and makes it the target of chunks created without a list. System -1 works only on
// the cursor's page; for another page the system has to be given by index.
finlist* finscore::NewStaff(int system, int page) {
    page = ResolvePage(page);
    system = ResolveSystem(system, page);
    // Covers a bad page too, since ResolveSystem answers -1 for a negative page.
    if (system < 0) {
        m_error = true;
        return nullptr;
    }
    SSystem& entry = m_pages[size_t(page)].systems[size_t(system)];
    try {
        CheckInjectedFailure();
        entry.staves.reserve(entry.staves.size() + 1);
        finlist* list =
            static_cast<finlist*>(entry.list->AddChunk(std::make_unique<finlist>(MakeFourCC("staf"))));
        entry.staves.push_back(list);
        m_page = page;
        m_system = system;
        m_staff = int(entry.staves.size()) - 1;
        return list;
    } catch (const std::bad_alloc&) {
        m_error = true;
        return nullptr;
    }
}

// Adds a list of a free type under a given parent. It is not entered in m_pages and does not move
// the cursor, so chunks meant for it need the returned pointer passed explicitly.
finlist* finscore::NewList(finlist* parent, uint32_t listType) {
    if (parent == nullptr) {
        m_error = true;
        return nullptr;
    }
    try {
        CheckInjectedFailure();
        return static_cast<finlist*>(parent->AddChunk(std::make_unique<finlist>(listType)));
    } catch (const std::bad_alloc&) {
        m_error = true;
        return nullptr;
    }
}

// A page that does not exist counts as having 0 systems, the same answer as for an empty page. The
// lookups from here on leave m_error alone.
int finscore::GetSystemCount(int page) const {
    page = ResolvePage(page);
    return page < 0 ? 0 : int(m_pages[size_t(page)].systems.size());
}

int finscore::GetStaffCount(int system, int page) const {
    page = ResolvePage(page);
    system = ResolveSystem(system, page);
    return system < 0 ? 0 : int(m_pages[size_t(page)].systems[size_t(system)].staves.size());
}

finlist* finscore::GetPageList(int page) const {
    page = ResolvePage(page);
    return page < 0 ? nullptr : m_pages[size_t(page)].list;
}

finlist* finscore::GetSystemList(int system, int page) const {
    page = ResolvePage(page);
    system = ResolveSystem(system, page);
    return system < 0 ? nullptr : m_pages[size_t(page)].systems[size_t(system)].list;
}

// Finds a staff list, with -1 standing for the cursor's position at each level. The result is a
// plain pointer into the tree, or null when some level does not resolve.
finlist* finscore::GetStaffList(int staff, int system, int page) const {
    page = ResolvePage(page);
    system = ResolveSystem(system, page);
    if (system < 0)
        return nullptr;
    const std::vector<finlist*>& staves = m_pages[size_t(page)].systems[size_t(system)].staves;
    // The cursor's staff applies only if both page and system are the cursor's own; for another
    // system a staff of -1 yields null.
    if (staff == -1)
        staff = page == m_page && system == m_system ? m_staff : -1;
    return staff >= 0 && staff < int(staves.size()) ? staves[size_t(staff)] : nullptr;
}

// This and the creators that follow only fix the chunk type for NewChunk. The null-list fallback
// is the same for all of them, so a chunk that belongs outside a staff needs its list passed in,
// or it lands in the current staff.
chk_LengthTbl* finscore::NewLengthTbl(finlist* list) {
    return NewChunk<chk_LengthTbl>(list);
}
chk_lLengthTbl* finscore::NewlLengthTbl(finlist* list) {
    return NewChunk<chk_lLengthTbl>(list);
}
chk_StringTbl* finscore::NewStringTbl(finlist* list) {
    return NewChunk<chk_StringTbl>(list);
}
chk_FFINInfo* finscore::NewFFINInfo(finlist* list) {
    return NewChunk<chk_FFINInfo>(list);
}
chk_PartDescr* finscore::NewPartDescr(finlist* list) {
    return NewChunk<chk_PartDescr>(list);
}
chk_lPartDescr* finscore::NewlPartDescr(finlist* list) {
    return NewChunk<chk_lPartDescr>(list);
}
chk_FontDescr* finscore::NewFontDescr(finlist* list) {
    return NewChunk<chk_FontDescr>(list);
}
chk_lFontDescr* finscore::NewlFontDescr(finlist* list) {
    return NewChunk<chk_lFontDescr>(list);
}
chk_StaffGrp* finscore::NewStaffGrp(finlist* list) {
    return NewChunk<chk_StaffGrp>(list);
}
chk_IART* finscore::NewIART(finlist* list) {
    return NewChunk<chk_IART>(list);
}
chk_ICOP* finscore::NewICOP(finlist* list) {
    return NewChunk<chk_ICOP>(list);
}
chk_IENG* finscore::NewIENG(finlist* list) {
    return NewChunk<chk_IENG>(list);
}
chk_INAM* finscore::NewINAM(finlist* list) {
    return NewChunk<chk_INAM>(list);
}
chk_ISFT* finscore::NewISFT(finlist* list) {
    return NewChunk<chk_ISFT>(list);
}
// Needs the list returned by NewPage: right after a new page there is no current staff, so a null
// list would fail and set m_error.
chk_PageHdr* finscore::NewPageHdr(finlist* list) {
    return NewChunk<chk_PageHdr>(list);
}
chk_SystemHdr* finscore::NewSystemHdr(finlist* list) {
    return NewChunk<chk_SystemHdr>(list);
}
chk_StaffHdr* finscore::NewStaffHdr(finlist* list) {
    return NewChunk<chk_StaffHdr>(list);
}
chk_TimeSlice* finscore::NewTimeSlice(finlist* list) {
    return NewChunk<chk_TimeSlice>(list);
}
chk_Stem* finscore::NewStem(finlist* list) {
    return NewChunk<chk_Stem>(list);
}
chk_Notehead* finscore::NewNotehead(finlist* list) {
    return NewChunk<chk_Notehead>(list);
}
chk_Rest* finscore::NewRest(finlist* list) {
    return NewChunk<chk_Rest>(list);
}
chk_Accidental* finscore::NewAccidental(finlist* list) {
    return NewChunk<chk_Accidental>(list);
}
chk_AugmnDot* finscore::NewAugmnDot(finlist* list) {
    return NewChunk<chk_AugmnDot>(list);
}
chk_Parenthesis* finscore::NewParenthesis(finlist* list) {
    return NewChunk<chk_Parenthesis>(list);
}
chk_Articln* finscore::NewArticln(finlist* list) {
    return NewChunk<chk_Articln>(list);
}
chk_Ornament* finscore::NewOrnament(finlist* list) {
    return NewChunk<chk_Ornament>(list);
}
chk_Tremolo* finscore::NewTremolo(finlist* list) {
    return NewChunk<chk_Tremolo>(list);
}
chk_Beam* finscore::NewBeam(finlist* list) {
    return NewChunk<chk_Beam>(list);
}
chk_Tie* finscore::NewTie(finlist* list) {
    return NewChunk<chk_Tie>(list);
}
chk_Slur* finscore::NewSlur(finlist* list) {
    return NewChunk<chk_Slur>(list);
}
chk_Tuplet* finscore::NewTuplet(finlist* list) {
    return NewChunk<chk_Tuplet>(list);
}
chk_Glissando* finscore::NewGlissando(finlist* list) {
    return NewChunk<chk_Glissando>(list);
}
chk_Arpeggio* finscore::NewArpeggio(finlist* list) {
    return NewChunk<chk_Arpeggio>(list);
}
chk_Clef* finscore::NewClef(finlist* list) {
    return NewChunk<chk_Clef>(list);
}
chk_KeySgn* finscore::NewKeySgn(finlist* list) {
    return NewChunk<chk_KeySgn>(list);
}
chk_TimeSgn* finscore::NewTimeSgn(finlist* list) {
    return NewChunk<chk_TimeSgn>(list);
}
chk_Barline* finscore::NewBarline(finlist* list) {
    return NewChunk<chk_Barline>(list);
}
chk_RepeatSign* finscore::NewRepeatSign(finlist* list) {
    return NewChunk<chk_RepeatSign>(list);
}
chk_Dynamic* finscore::NewDynamic(finlist* list) {
    return NewChunk<chk_Dynamic>(list);
}
chk_Hairpin* finscore::NewHairpin(finlist* list) {
    return NewChunk<chk_Hairpin>(list);
}
chk_OctaveSign* finscore::NewOctaveSign(finlist* list) {
    return NewChunk<chk_OctaveSign>(list);
}
chk_lOctaveSign* finscore::NewlOctaveSign(finlist* list) {
    return NewChunk<chk_lOctaveSign>(list);
}
chk_PedalPiano* finscore::NewPedalPiano(finlist* list) {
    return NewChunk<chk_PedalPiano>(list);
}
chk_Fingering* finscore::NewFingering(finlist* list) {
    return NewChunk<chk_Fingering>(list);
}
chk_Tempo* finscore::NewTempo(finlist* list) {
    return NewChunk<chk_Tempo>(list);
}
// The long and short forms are separate chunk types, so the choice is made by calling one creator
// or the other, as NewTempoChunk does.
chk_lTempo* finscore::NewlTempo(finlist* list) {
    return NewChunk<chk_lTempo>(list);
}
chk_Text* finscore::NewText(finlist* list) {
    return NewChunk<chk_Text>(list);
}
chk_lText* finscore::NewlText(finlist* list) {
    return NewChunk<chk_lText>(list);
}
chk_Lyric* finscore::NewLyric(finlist* list) {
    return NewChunk<chk_Lyric>(list);
}
chk_lLyric* finscore::NewlLyric(finlist* list) {
    return NewChunk<chk_lLyric>(list);
}

// This and the creators that follow only fix the tag type for NewTag. The tag comes back attached
// but without the caller's values, which are set through the returned pointer.
tag_AbsPlace* finscore::NewTag_AbsPlace(finchunkbase* owner) {
    return NewTag<tag_AbsPlace>(owner);
}
tag_AlterEnd* finscore::NewTag_AlterEnd(finchunkbase* owner) {
    return NewTag<tag_AlterEnd>(owner);
}
tag_AnchorOvr* finscore::NewTag_AnchorOvr(finchunkbase* owner) {
    return NewTag<tag_AnchorOvr>(owner);
}
tag_BezierIn* finscore::NewTag_BezierIn(finchunkbase* owner) {
    return NewTag<tag_BezierIn>(owner);
}
tag_BezierOut* finscore::NewTag_BezierOut(finchunkbase* owner) {
    return NewTag<tag_BezierOut>(owner);
}
tag_FontID* finscore::NewTag_FontID(finchunkbase* owner) {
    return NewTag<tag_FontID>(owner);
}
tag_GraceNote* finscore::NewTag_GraceNote(finchunkbase* owner) {
    return NewTag<tag_GraceNote>(owner);
}
tag_Height* finscore::NewTag_Height(finchunkbase* owner) {
    return NewTag<tag_Height>(owner);
}
tag_ID* finscore::NewTag_ID(finchunkbase* owner) {
    return NewTag<tag_ID>(owner);
}
// AddInvisible sets no value on this tag; its presence on the chunk is the whole message.
tag_Invisible* finscore::NewTag_Invisible(finchunkbase* owner) {
    return NewTag<tag_Invisible>(owner);
}
tag_LogPlace* finscore::NewTag_LogPlace(finchunkbase* owner) {
    return NewTag<tag_LogPlace>(owner);
}
tag_LyricVOff* finscore::NewTag_LyricVOff(finchunkbase* owner) {
    return NewTag<tag_LyricVOff>(owner);
}
tag_MEndSys* finscore::NewTag_MEndSys(finchunkbase* owner) {
    return NewTag<tag_MEndSys>(owner);
}
tag_MStartSys* finscore::NewTag_MStartSys(finchunkbase* owner) {
    return NewTag<tag_MStartSys>(owner);
}
tag_NumFlags* finscore::NewTag_NumFlags(finchunkbase* owner) {
    return NewTag<tag_NumFlags>(owner);
}
tag_NumNodes* finscore::NewTag_NumNodes(finchunkbase* owner) {
    return NewTag<tag_NumNodes>(owner);
}
tag_PartID* finscore::NewTag_PartID(finchunkbase* owner) {
    return NewTag<tag_PartID>(owner);
}
tag_RefPointOvr* finscore::NewTag_RefPointOvr(finchunkbase* owner) {
    return NewTag<tag_RefPointOvr>(owner);
}
tag_Slashed* finscore::NewTag_Slashed(finchunkbase* owner) {
    return NewTag<tag_Slashed>(owner);
}
tag_SmallSize* finscore::NewTag_SmallSize(finchunkbase* owner) {
    return NewTag<tag_SmallSize>(owner);
}
tag_StaffName* finscore::NewTag_StaffName(finchunkbase* owner) {
    return NewTag<tag_StaffName>(owner);
}
tag_TieDir* finscore::NewTag_TieDir(finchunkbase* owner) {
    return NewTag<tag_TieDir>(owner);
}
tag_TupletDes* finscore::NewTag_TupletDes(finchunkbase* owner) {
    return NewTag<tag_TupletDes>(owner);
}
tag_VoiceID* finscore::NewTag_VoiceID(finchunkbase* owner) {
    return NewTag<tag_VoiceID>(owner);
}
tag_Width* finscore::NewTag_Width(finchunkbase* owner) {
    return NewTag<tag_Width>(owner);
}
tag_MultiSPart* finscore::NewTag_MultiSPart(finchunkbase* owner) {
    return NewTag<tag_MultiSPart>(owner);
}
tag_SPartID* finscore::NewTag_SPartID(finchunkbase* owner) {
    return NewTag<tag_SPartID>(owner);
}
// A separate type from tag_SPartID, so the caller picks the form and must use the matching pointer
// type.
tag_lSPartID* finscore::NewTag_lSPartID(finchunkbase* owner) {
    return NewTag<tag_lSPartID>(owner);
}
