#pragma once
// The pieces of satellites.xml that do not depend on the window.
#include <cstdint>
#include <string>
#include <string_view>
#include "settings/Options.h"
#include "websources/WebFetch.h"

// The first line of every generated file; also the text area's text until the first generation.
inline constexpr std::string_view XmlDeclaration = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>";

// &, <, > and " as entity references and every byte below a blank as a blank, so that no
// catalogue name breaks the receiver's parser.
std::string EscapeXmlAttribute(std::string_view Value);

// Degrees east (0 <= p < 360) as tenths of a degree with west negative, rounded half away from zero.
int64_t PositionTenths(double Position);

std::string SatStartTag(const TSatRec& Sat);               // one tab, <sat ...>
std::string TransponderTag(const TTpRec& Tp);              // two tabs, <transponder .../>
