// The link scan: finds every "<a href=" anchor of a page, keeps the targets that contain "http",
// cuts them at the first attribute keyword and appends them to a link list, while a progress
// indicator is re-scaled for every anchor met and advanced for every item listed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The append-only list the items go to (the window's list box, the command line's output).
class TLinkList {
 public:
  virtual ~TLinkList() = default;
  virtual void Append(std::string_view AItem) = 0;
};

// A progress indicator with a signed 32-bit Max and Position that holds Position within its range.
class TProgressIndicator {
 public:
  virtual ~TProgressIndicator() = default;
  virtual std::int32_t Max() const = 0;
  virtual void SetMax(std::int32_t AValue) = 0;
  virtual std::int32_t Position() const = 0;
  virtual void SetPosition(std::int32_t AValue) = 0;
};

// Every anchor met by every harvest since the main window was created (its creation sets it to 0).
extern std::int32_t LinkCount;

// Scans APage (the reply's bytes) and appends the kept items to ALinks.
void HarvestLinks(std::string_view APage, TLinkList& ALinks, TProgressIndicator& AProgress);
