#pragma once
// The page's files as built into the program (station/page/): what the browser needs,
// every one served by the program itself, so that the page works without a network.
#include <string_view>
#include <vector>

namespace quillon::station {

struct PageAsset {
    std::string_view Path;  // "/", "/station.js", ...
    std::string_view Type;  // its media type (each is UTF-8 text)
    std::string_view Body;
};

const std::vector<PageAsset>& PageAssets();

}  // namespace quillon::station
