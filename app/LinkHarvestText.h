// The link scan over the page's text: the page converted to UTF-16 with the user's 8-bit code page,
// scanned code unit by code unit, and each item converted back before it is listed. Where that code
// page has double-byte characters or changes bytes on the way through UTF-16, this is the scan that
// finds the anchors of the text (a byte scan would take a trail byte for a letter); elsewhere it
// finds what the byte scan finds.
#pragma once

#include <string_view>

#include "app/LinkHarvest.h"

// As HarvestLinks: the same counts, progress calls and items, found in the converted page.
void HarvestLinksInText(std::string_view APage, TLinkList& ALinks, TProgressIndicator& AProgress);
