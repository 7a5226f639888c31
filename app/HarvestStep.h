// The command line's harvest step, kept in one place: the bytes of a body become items written
// through the output forms.
#pragma once

#include <string_view>

#include "app/ItemOutput.h"

void HarvestBody(std::string_view ABody, TItemOutput& AOutput);
