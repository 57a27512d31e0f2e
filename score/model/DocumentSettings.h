#pragma once

#include <string>
#include <vector>

class IPropertiesOwner;

// Registers a score document's own settings, in order: the "Text symbols" page (started from its defaults),
// the shared pages (started from the profile), the "Playback" page (defaults), then the settings set with
// item 8299. fontFamilies fills the font lists.
void RegisterDocumentSettings(IPropertiesOwner& owner, const std::vector<std::string>& fontFamilies = {});
