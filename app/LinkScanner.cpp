#include "app/LinkScanner.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>

#include "util/IdByteSearch.h"

namespace {

constexpr std::size_t None = std::string_view::npos;
constexpr std::string_view Anchor = "<a href=";

// The counters are signed 32-bit values that wrap rather than overflow.
std::int32_t Incremented(std::int32_t AValue) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(AValue) + 1u);
}

// The first ">" at or after AFrom: memchr without the byte search's set-up, for the span is short.
std::size_t FindCloser(std::string_view AText, std::size_t AFrom) {
  if (AFrom >= AText.size()) return None;
  const void* hit = std::memchr(AText.data() + AFrom, '>', AText.size() - AFrom);
  return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - AText.data()) : None;
}

}  // namespace

// Items of neighbouring anchors overlap (an item runs to the next ">", past any anchors before it), so
// the finder remembers what it has searched and never reads the same bytes twice: the scan stays
// linear in the page. What it knows: found_ is the first occurrence at or after from_, or None when no
// occurrence lies wholly inside [from_, to_).
void TLinkScanner::TForwardFinder::Reset(std::string_view AText) {
  text_ = AText;
  from_ = to_ = 0;
  found_ = None;
}

// The first occurrence that starts at or after AFrom and ends at or before ATo, or None. AFrom never
// decreases from one call to the next.
std::size_t TLinkScanner::TForwardFinder::Find(std::size_t AFrom, std::size_t ATo) {
  assert(AFrom >= from_ && AFrom <= ATo && ATo <= text_.size());
  if (found_ != None && found_ >= AFrom) return found_ + pattern_.size() <= ATo ? found_ : None;
  std::size_t start = AFrom;
  if (found_ == None && to_ > AFrom) {
    // Nothing lies wholly inside [from_, to_); only a match that crosses to_ or lies after it can.
    if (ATo <= to_) return None;
    start = std::max(AFrom, to_ - std::min(to_, pattern_.size() - 1));
  }
  from_ = AFrom;
  to_ = ATo;
  found_ = FindBytes(text_, pattern_, start, ATo);
  return found_;
}

namespace {

TStringList NewCutKeywords() {
  TStringList keywords;
  keywords.Add("class");
  keywords.Add("id=\"");
  keywords.Add("target");
  keywords.Add("title");
  return keywords;
}

// "http", the keywords in their order, then "<a href=": what an item is analysed for.
std::array<std::string_view, 6> ItemPatterns(const TStringList& AKeywords) {
  std::array<std::string_view, 6> patterns;
  patterns.front() = "http";
  assert(AKeywords.Lines().size() + 2 == patterns.size());
  std::copy(AKeywords.Lines().begin(), AKeywords.Lines().end(), patterns.begin() + 1);
  patterns.back() = Anchor;
  return patterns;
}

}  // namespace

TLinkScanner::TLinkScanner(TLinkList& ALinks, TProgressIndicator& AProgress)
    : links_(ALinks),
      progress_(AProgress),
      CutKeywords(NewCutKeywords()),
      patterns_(ItemPatterns(CutKeywords)),
      itemSearch_(patterns_, '>'),
      https_("http") {
  cuts_.reserve(static_cast<std::size_t>(CutKeywords.Count()));
  for (std::size_t i = 1; i + 1 < patterns_.size(); ++i) cuts_.emplace_back(patterns_[i]);
}

void TLinkScanner::CheckRoom(std::size_t AHeld) const {
  if (AHeld > MaxHeldBytes) throw std::bad_alloc();
}

void TLinkScanner::Feed(std::string_view APiece) {
  std::size_t from = 0;  // where the bytes of the piece to scan in place begin
  if (!held_.Empty()) {
    CheckRoom(held_.Size() + APiece.size());
    // Only the seam is scanned joined: the held bytes and as much of the piece as resolves what they
    // began. The open anchor's item ends at the piece's first ">" (the held bytes hold none), and any
    // "<a href=" after it begins in the piece; without an open anchor, a "<a href=" that begins in the
    // held tail ends within the piece's first bytes, and its item, if it is left open, begins in the
    // piece. Scan works from the front of its text, so the state it leaves carries over to the piece.
    std::size_t seam = std::min(APiece.size(), Anchor.size() - 1);
    if (open_) {
      const std::size_t closer = FindCloser(APiece, 0);
      if (closer == None) {
        // The anchor stays open across the whole piece, whose bytes it must keep.
        held_.Append(APiece);
        closerFrom_ = held_.Size();
        return;
      }
      seam = closer + 1;
    }
    const std::size_t held = held_.Size();
    held_.Append(APiece.substr(0, seam));
    const std::size_t done = Scan(held_.View(), false);
    if (seam == APiece.size()) {
      held_.DropFront(done);
      return;
    }
    assert(done >= held);
    held_.Clear();
    from = done - held;
  }
  const std::size_t done = from + Scan(APiece.substr(from), false);
  const std::string_view rest = APiece.substr(done);
  CheckRoom(rest.size());
  held_.Assign(rest);
}

void TLinkScanner::Finish(std::string_view ALastPiece) {
  // Without an open anchor, bytes too few to hold "<a href=" list nothing: the scan is skipped.
  if (open_ || held_.Size() + ALastPiece.size() >= Anchor.size()) {
    if (held_.Empty()) {
      Scan(ALastPiece, true);
    } else {
      CheckRoom(held_.Size() + ALastPiece.size());
      held_.Append(ALastPiece);
      Scan(held_.View(), true);
    }
  }
  Restart();
}

void TLinkScanner::Restart() {
  // The room of a long open anchor goes with its page; the few bytes a page mostly leaves keep
  // theirs, so that a run of many pages makes no allocation for each.
  constexpr std::size_t keptRoom = 64 * 1024;
  if (held_.Capacity() > keptRoom) {
    held_.Release();
  } else {
    held_.Clear();
  }
  open_ = false;
}

void TLinkScanner::CountAnchor() {
  LinkCount = Incremented(LinkCount);
  progress_.SetMax(LinkCount);
}

// The item [AStart, ACloser) of AText: kept when it holds "http", then cut by each keyword in list order
// as the keywords before it left it. The items of anchors inside other items overlap; the finders,
// which remember what they have searched, keep their searches linear.
void TLinkScanner::ListItem(std::string_view AText, std::size_t AStart, std::size_t ACloser) {
  if (https_.Find(AStart, ACloser) == None) return;
  std::size_t end = ACloser;
  for (TForwardFinder& cut : cuts_) {
    const std::size_t keyword = cut.Find(AStart, end);
    if (keyword != None) end = keyword;
  }
  Append(AText.substr(AStart, end - AStart));
}

// The same for an item that holds no other anchor (nearly every one), from the first occurrences of
// "http" and the keywords in it, which one pass has found.
void TLinkScanner::ListAloneItem(std::string_view AText, std::size_t AStart, std::size_t ACloser,
                                 std::span<const std::size_t> AFirsts) {
  if (AFirsts[0] == None) return;
  std::size_t end = ACloser;
  // The first occurrence of a keyword in the item as cut so far, if any, is its first in the whole item.
  // (npos, for none, never lies before the end.)
  for (std::size_t i = 1; i + 1 < patterns_.size(); ++i) {
    const std::size_t keyword = AFirsts[i];
    end = keyword < end && end - keyword >= patterns_[i].size() ? keyword : end;
  }
  Append(AText.substr(AStart, end - AStart));
}

void TLinkScanner::Append(std::string_view AItem) {
  // The byte scan runs only where every byte survives the round trip through the code page unchanged
  // (the converted-text scan runs elsewhere), so the item goes out as the bytes it is.
  links_.Append(AItem);
  progress_.SetPosition(Incremented(progress_.Position()));
}

// The item of the anchor at AStart and those of the anchors met inside it all end at the same ">"
// (without one, at the end of the page, where every item is empty). A ">" never lies inside
// "<a href=", so no anchor crosses it.
void TLinkScanner::ListGroup(std::string_view AText, std::size_t AStart, std::size_t ACloser,
                             std::span<const std::size_t> AFirsts) {
  if (ACloser != None && AFirsts[patterns_.size() - 1] == None) return ListAloneItem(AText, AStart, ACloser, AFirsts);
  const std::size_t end = ACloser == None ? AText.size() : ACloser;
  for (std::size_t at = AStart;;) {
    if (ACloser != None) ListItem(AText, at, ACloser);
    const std::size_t next = FindBytes(AText, Anchor, at, end);
    if (next == None) break;
    CountAnchor();
    at = next + Anchor.size();
  }
}

std::size_t TLinkScanner::Scan(std::string_view AText, bool ALast) {
  https_.Reset(AText);
  for (TForwardFinder& cut : cuts_) cut.Reset(AText);
  std::size_t from = 0;  // where the next "<a href=" may begin
  if (open_) {
    // The anchor held open, whose item begins at the front: its ">" is looked for only in the bytes not
    // searched before, so that a long one costs one pass over its bytes.
    TFirsts firsts{};
    const std::size_t closer = FindCloser(AText, closerFrom_) == None ? None : itemSearch_.Find(AText, 0, firsts);
    if (closer == None && !ALast) {
      closerFrom_ = AText.size();
      return 0;
    }
    open_ = false;
    ListGroup(AText, 0, closer, firsts);
    if (closer == None) return AText.size();
    from = closer + 1;
  }
  // The anchors, their ">" and what their items hold come a run at a time from one pass.
  std::array<TItemHit, 32> hits;
  for (;;) {
    const std::size_t count = itemSearch_.FindItems(AText, Anchor, from, hits);
    for (std::size_t i = 0; i < count; ++i) {
      const TItemHit& hit = hits[i];
      CountAnchor();
      if (hit.Stop == None && !ALast) {
        open_ = true;
        closerFrom_ = AText.size() - hit.Start;
        return hit.Start;
      }
      ListGroup(AText, hit.Start, hit.Stop, hit.Found);
      if (hit.Stop == None) return AText.size();
      from = hit.Stop + 1;
    }
    // Without an anchor only the last bytes are kept: they may begin one that the next piece ends.
    if (count < hits.size())
      return ALast ? AText.size() : std::max(from, AText.size() - std::min(AText.size(), Anchor.size() - 1));
  }
}
