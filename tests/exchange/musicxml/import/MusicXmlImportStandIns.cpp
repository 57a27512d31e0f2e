// Empty stand-ins of the note import and of the attributes import, so that the importer's tests link in a
// tree that lacks either topic's source. Each group disappears as soon as its topic's source file exists, so
// a tree with both never uses them; the file goes once both topics are in.
#include "exchange/musicxml/MusicXmlImport.h"

#if !__has_include("exchange/musicxml/MusicXmlImportNotes.cpp")
void CMusicXmlImport::ImportNote(const CQLXmlElement*) {}
void CMusicXmlImport::ImportBackup(const CQLXmlElement*) {}
void CMusicXmlImport::ImportForward(const CQLXmlElement*) {}
#endif

#if !__has_include("exchange/musicxml/MusicXmlImportAttributes.cpp")
void CMusicXmlImport::ImportAttributes(const CQLXmlElement*) {}
void CMusicXmlImport::ImportDirection(const CQLXmlElement*) {}
void CMusicXmlImport::ImportBarline(const CQLXmlElement*) {}
void CMusicXmlImport::ImportPrint(const CQLXmlElement*) {}
void CMusicXmlImport::InsertDynamics(CMeasure*, const CQLXmlElement*, int32_t) {}
#endif
