// The link scan over a page that arrives in pieces. Every anchor's item runs from the "=" of its
// "<a href=" to the next ">", so an item can be judged only once that ">" has arrived; until then the
// scanner keeps the bytes from the oldest such anchor on, and otherwise only the last few bytes, which
// may be the front of a "<a href=" that the next piece completes. Each item goes to the link list as
// soon as its ">" is fed, and the items, their order, the counting of anchors and the progress
// indicator's calls are those of one scan over the whole page.
#pragma once

#include <array>
#include <cstddef>
#include <limits>
#include <span>
#include <string_view>
#include <vector>

#include "app/LinkHarvest.h"
#include "util/IdByteSearch.h"
#include "util/IdHeldBytes.h"
#include "util/IdStringList.h"

class TLinkScanner {
 public:
  TLinkScanner(TLinkList& ALinks, TProgressIndicator& AProgress);

  // Scans APiece, the bytes of the page that follow those fed before.
  void Feed(std::string_view APiece);
  // Scans ALastPiece and ends the page: the anchors still open get empty items, so they stay counted
  // and list nothing. The scanner is then ready for the next page.
  void Finish(std::string_view ALastPiece = {});
  // Drops the page being scanned without ending it (its fetch failed): the anchors still open are
  // neither listed nor counted out, and the scanner is ready for the next page.
  void Restart();

  // The bytes kept from one piece to the next.
  std::size_t HeldBytes() const { return held_.Size(); }
  // The most bytes the scanner may keep: a page that leaves an anchor open for more makes Feed and
  // Finish raise std::bad_alloc, as if memory had run out, before they take the room.
  std::size_t MaxHeldBytes = std::numeric_limits<std::size_t>::max();

 private:
  // Finds one pattern in the text of one scan, which only moves forward (see the .cpp).
  class TForwardFinder {
   public:
    explicit TForwardFinder(std::string_view APattern) : pattern_(APattern) {}
    void Reset(std::string_view AText);
    std::size_t Find(std::size_t AFrom, std::size_t ATo);

   private:
    std::string_view text_;
    std::string_view pattern_;
    std::size_t from_ = 0;
    std::size_t to_ = 0;
    std::size_t found_ = std::string_view::npos;
  };

  // Scans AText, which begins where the held bytes began, and returns how many of its bytes the next
  // scan no longer needs.
  std::size_t Scan(std::string_view AText, bool ALast);
  void CheckRoom(std::size_t AHeld) const;
  void CountAnchor();
  // The first occurrences of patterns_ in an item.
  using TFirsts = std::array<std::size_t, 6>;
  void ListItem(std::string_view AText, std::size_t AStart, std::size_t ACloser);
  void ListAloneItem(std::string_view AText, std::size_t AStart, std::size_t ACloser,
                     std::span<const std::size_t> AFirsts);
  void ListGroup(std::string_view AText, std::size_t AStart, std::size_t ACloser, std::span<const std::size_t> AFirsts);
  void Append(std::string_view AItem);

  TLinkList& links_;
  TProgressIndicator& progress_;
  TStringList CutKeywords;                    // the four keywords an item is cut at, in their order
  std::array<std::string_view, 6> patterns_;  // "http", the keywords, then "<a href="
  TEachBeforeSearch itemSearch_;              // patterns_ up to an item's ">"
  TForwardFinder https_;
  std::vector<TForwardFinder> cuts_;
  THeldBytes held_;
  // An anchor whose ">" has not arrived: its item begins at the front of the held bytes, and the first
  // closerFrom_ of them hold no ">".
  bool open_ = false;
  std::size_t closerFrom_ = 0;
};
