#pragma once
// The product's name, version and about texts: the program, its About box
// and its manual (built by tools/make_manual) all take them from here.
namespace product {

inline constexpr const char* kTitle = "Ferrowin";
inline constexpr const char* kVersion = "2.5.1";
inline constexpr const char* kRightsNotice = "Copyright \xC2\xA9 2026 The Ferrowin developers. All rights reserved.";
// The product's web page and contact address; none configured yet: Help >
// Product Page stays disabled while the address is empty.
inline constexpr const char* kProductPage = "";
inline constexpr const char* kContactEmail = "";

} // namespace product
