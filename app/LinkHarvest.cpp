#include "app/LinkHarvest.h"

std::int32_t LinkCount = 0;

void HarvestLinks(std::string_view, TLinkList&, TProgressIndicator&) {}
