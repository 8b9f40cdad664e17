// Named character entities of engine data files.
//
// TranslateEntities decodes the 73 named entities of the engine's table (the
// first table row whose name begins with the written name wins) and trims
// characters 0 to 32 from both ends; EncodeEntities is its reverse for the
// characters the table encodes. Web pages never pass through either routine.
#pragma once

#include <string>
#include <string_view>

namespace tessaly {

std::string TranslateEntities(std::string_view Text);
std::string EncodeEntities(std::string_view Text);

} // namespace tessaly
