// The settings files: the input is read as each of them in turn, the ad
// network's (AdNetworkSettings.json), the publisher services'
// (DudadurSettings.json) and the daily rewards' table (EverydayRewards.json).
#include "platform/ads/house_ads.h"
#include "platform/assets/data_asset.h"
#include "sdk/vuvavev_azi.h"
#include "shop/everyday_reward_table.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    rf::fuzz::QuietLog();
    return 0;
}

namespace {
template <class T>
void ReadAs(std::string_view text, const char* file) {
    T settings;
    std::string error;
    if (!rf::LoadJsonText(text, file, [&](rf::JsonReader& r) { T::Read(r, settings); }, &error))
        rf::fuzz::ExpectFileError(file, error);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = rf::fuzz::Text(data, size);
    ReadAs<rf::AdNetworkSettings>(text, "AdNetworkSettings.json");
    ReadAs<rf::DudadurSettings>(text, "DudadurSettings.json");
    ReadAs<rf::EverydayRewardTable>(text, "EverydayRewards.json");
    return 0;
}
