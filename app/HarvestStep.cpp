#include "app/HarvestStep.h"

#include "app/Controls.h"

void HarvestBody(std::string_view ABody, TItemOutput& AOutput) {
  TProgressBar unshown;  // the scan's indicator; the command line shows the download instead
  HarvestLinks(ABody, AOutput, unshown);
}
