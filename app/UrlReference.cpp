/*
 * Turns a URL reference into an absolute URL by cutting both texts into parts, choosing each part
 * from the reference or the base, and joining the chosen ones again. Split yields views into the
 * caller's texts, so they hold only while those texts live; new strings are made for the path and
 * the result. A relative path is first merged with the base's directory and then loses its dot
 * segments, in that order, since a leading ".." has to climb out of that directory.
 */
#include "app/UrlReference.h"

#include <optional>

namespace {

bool IsAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The five parts of a URI reference (RFC 3986 appendix B); an absent part is none, which differs
// from an empty one ("http://h/?" has an empty query).
struct TReference {
  std::optional<std::string_view> Scheme;
  std::optional<std::string_view> Authority;
  std::string_view Path;
  std::optional<std::string_view> Query;
  std::optional<std::string_view> Fragment;
};

TReference Split(std::string_view AText) {
  TReference parts;
  if (HasScheme(AText)) {
    const std::size_t colon = AText.find(':');
    parts.Scheme = AText.substr(0, colon);
    AText.remove_prefix(colon + 1);
  }
  if (const std::size_t hash = AText.find('#'); hash != std::string_view::npos) {
    parts.Fragment = AText.substr(hash + 1);
    AText = AText.substr(0, hash);
  }
  if (const std::size_t question = AText.find('?'); question != std::string_view::npos) {
    parts.Query = AText.substr(question + 1);
    AText = AText.substr(0, question);
  }
  if (AText.starts_with("//")) {
    const std::size_t slash = AText.find('/', 2);
    parts.Authority = AText.substr(2, slash == std::string_view::npos ? std::string_view::npos : slash - 2);
    AText = slash == std::string_view::npos ? std::string_view() : AText.substr(slash);
  }
  parts.Path = AText;
  return parts;
}

// Whether a segment of APath may be "." or "..": one begins with a dot.
bool MayHoldDotSegments(std::string_view APath) {
  return APath.starts_with('.') || APath.find("/.") != std::string_view::npos;
}

// RFC 3986 section 5.2.4.
std::string RemoveDotSegments(std::string_view AInput) {
  std::string output;
  while (!AInput.empty()) {
    if (AInput.starts_with("../")) {
      AInput.remove_prefix(3);
    } else if (AInput.starts_with("./")) {
      AInput.remove_prefix(2);
    } else if (AInput.starts_with("/./")) {
      AInput.remove_prefix(2);
    } else if (AInput == "/.") {
      AInput = "/";
    } else if (AInput.starts_with("/../") || AInput == "/..") {
      // The slash that ends the ".." stays as the start of the next segment. For "/a/b/../c" the
      // output "/a/b" is cut to "/a", then "/c" follows. With an empty output there is nothing to
      // cut, so surplus ".." vanish.
      AInput = AInput.size() == 3 ? std::string_view("/") : AInput.substr(3);
      const std::size_t last = output.rfind('/');
      output.resize(last == std::string::npos ? 0 : last);
    } else if (AInput == "." || AInput == "..") {
      AInput = {};
    } else {
      // The search starts at 1 because a leading slash belongs to its segment; found at 0 it would
      // give length 0 and the loop would never end.
      const std::size_t next = AInput.find('/', 1);
      const std::size_t length = next == std::string_view::npos ? AInput.size() : next;
      output.append(AInput.substr(0, length));
      AInput.remove_prefix(length);
    }
  }
  return output;
}

// RFC 3986 section 5.2.3.
std::string MergePaths(const TReference& ABase, std::string_view AReferencePath) {
  if (ABase.Authority && ABase.Path.empty()) return "/" + std::string(AReferencePath);
  const std::size_t slash = ABase.Path.rfind('/');
  if (slash == std::string_view::npos) return std::string(AReferencePath);
  return std::string(ABase.Path.substr(0, slash + 1)) + std::string(AReferencePath);
}

}  // namespace

// The first byte outside the scheme set decides, so "a/b:c" has no scheme. Split relies on true
// meaning that a colon exists.
bool HasScheme(std::string_view AReference) {
  if (AReference.empty() || !IsAlpha(AReference[0])) return false;
  for (const char c : AReference.substr(1)) {
    if (c == ':') return true;
    const bool schemeByte = IsAlpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (!schemeByte) return false;
  }
  return false;
}

std::string ResolveReference(std::string_view ABase, std::string_view AReference) {
  const TReference reference = Split(AReference);
  // A reference with a scheme stands alone: only its dot segments go. Without any, it is itself.
  if (reference.Scheme && !MayHoldDotSegments(reference.Path)) return std::string(AReference);
  // With a scheme in the reference, ABase is never read, and the scheme written below is the
  // reference's own.
  const TReference base = reference.Scheme ? reference : Split(ABase);
  std::optional<std::string_view> authority;
  std::string path;
  std::optional<std::string_view> query;
  if (reference.Scheme || reference.Authority) {
    authority = reference.Authority;
    path = RemoveDotSegments(reference.Path);
    query = reference.Query;
  } else {
    authority = base.Authority;
    if (reference.Path.empty()) {
      path = std::string(base.Path);
      query = reference.Query ? reference.Query : base.Query;
    } else {
      path = RemoveDotSegments(reference.Path.starts_with('/') ? std::string(reference.Path)
                                                               : MergePaths(base, reference.Path));
      query = reference.Query;
    }
  }
  std::string target;
  if (base.Scheme) target.append(*base.Scheme).append(":");
  if (authority) target.append("//").append(*authority);
  target += path;
  if (query) target.append("?").append(*query);
  // The base's fragment is never carried over.
  if (reference.Fragment) target.append("#").append(*reference.Fragment);
  return target;
}
