// A shop item's file (content/shop/<name>.json): price, rarity, skin, camera.
#include "platform/assets/data_asset.h"
#include "shop/shop_item.h"
#include "tests/fuzz/fuzz_support.h"

// Feeds arbitrary bytes to the shop item reader as JSON: a refusal must name the file, a JSON path
// and a reason, and an accepted item must not have a negative price.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    rf::fuzz::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* file = "shop/Fuzz_Item.json";
    rf::ShopItemScriptable item;
    std::string error;
    if (!rf::LoadJsonText(rf::fuzz::Text(data, size), file,
                          [&](rf::JsonReader& r) { rf::ShopItemScriptable::Read(r, item); }, &error)) {
        rf::fuzz::ExpectFileError(file, error);
        return 0;
    }
    // A price of zero is accepted.
    if (item.cost < 0) rf::fuzz::Broken("an item with a negative price was accepted", std::to_string(item.cost));
    return 0;
}
