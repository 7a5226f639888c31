// The base of every network component: a named component with an owner and removal notices.
#pragma once

#include "util/IdComponentModel.h"

class TIdBaseComponent : public TComponent {
public:
  using TComponent::TComponent;
};
