/*
 * Reads shop item assets from JSON folders, keeps them cached per folder, and turns them into the
 * entries of a shop page. CreateItems sorts the assets, makes an entry for each and calls its
 * Init, which fills the texts, plank colour and icon. An entry's opened state goes to the
 * key-value store through Save and comes back through Load, which raises the matching event so the
 * looks follow. Load relies on the default flag that Init copies from the asset, so Init has to
 * run first.
 */
#include "shop/shop_item.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

#include "platform/animator/animator.h"
#include "platform/assets/data_asset.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/render/effects.h"
#include "platform/store/key_value_store.h"
#include "platform/render/render_texture.h"
#include "platform/ui/widgets.h"

namespace rf {
namespace {

std::map<std::string, std::vector<ShopItemRef>, std::less<>>& LoadedFolders() {
    // Keyed by the folder text exactly as passed, so two spellings of one folder are read and
    // cached separately. The transparent std::less<> lets a string_view be looked up without
    // building a string.
    static std::map<std::string, std::vector<ShopItemRef>, std::less<>> folders;
    return folders;
}

}  // namespace

// ---- item assets --------------------------------------------------------------

void ShopItemScriptable::Read(JsonReader& r, ShopItemScriptable& out) {
    r.Optional("isDefault", out.isDefault);
    int rarity = static_cast<int>(out.rarity);
    r.Optional("rarity", rarity);
    // The range is checked on the plain int, before the cast to the enum.
    if (rarity < 0 || rarity > 2) r.Fail("rarity", "must be 0 (common), 1 (rare) or 2 (epic)");
    out.rarity = static_cast<Rarity>(rarity);
    r.Optional("cost", out.cost);
    if (out.cost < 0) r.Fail("cost", "must not be negative");
    r.Optional("isCanBuyForAds", out.isCanBuyForAds);
    r.Required("scinType", out.scinType);
    r.Optional("iconSprite", out.iconSprite);
    r.Optional("cameraOffset", out.cameraOffset);
    r.Optional("cameraLookOffset", out.cameraLookOffset);
    r.Optional("rotation", out.rotation);
    r.Finish();
}

namespace {

// The assets of `folder`, read the first time it is asked for.
const std::vector<ShopItemRef>& LoadedFolder(std::string_view folder) {
    auto& folders = LoadedFolders();
    // An empty list counts as found too, so a folder that gave nothing is not read again until
    // ForgetLoaded.
    if (auto it = folders.find(folder); it != folders.end()) return it->second;

    std::vector<ShopItemRef> items;
    const std::filesystem::path relative(folder);
    // Any ".." part is refused, even in "a/../b", which would stay inside. The empty list is
    // cached, so the error is logged once per folder text.
    for (const auto& part : relative)
        if (part == "..") {
            Log::Error("shop items folder \"" + std::string(folder) + "\" must stay inside the content folder");
            return folders.emplace(std::string(folder), std::move(items)).first->second;
        }
    const std::filesystem::path dir = ContentDir() / relative;
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    // Subfolders are not entered. If the listing stops on an error, the files found up to then are
    // still read.
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file() && it->path().extension() == ".json") files.push_back(it->path());
    if (ec) Log::Warning("shop items folder " + dir.string() + ": " + ec.message());
    // Directory iteration has no fixed order; sorting gives the name order that LoadAll promises.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        auto asset = std::make_shared<ShopItemScriptable>();
        asset->name = file.stem().string();
        if (LoadJsonFile(file, [&](JsonReader& r) { ShopItemScriptable::Read(r, *asset); }))
            items.push_back(std::move(asset));
    }
    // The returned reference stays valid while other folders are added, because map nodes do not
    // move; ForgetLoaded ends it.
    return folders.emplace(std::string(folder), std::move(items)).first->second;
}

}  // namespace

// Returns a copy of the list, so a caller can let CreateItems reorder it without disturbing the
// cache. The assets themselves are shared.
std::vector<ShopItemRef> ShopItemScriptable::LoadAll(std::string_view folder) { return LoadedFolder(folder); }

ShopItemRef ShopItemScriptable::Find(std::string_view folder, std::string_view name) {
    for (const ShopItemRef& item : LoadedFolder(folder))
        if (item && item->name == name) return item;
    return nullptr;
}

void ShopItemScriptable::ForgetLoaded() { LoadedFolders().clear(); }

// ---- one entry ------------------------------------------------------------------

void ShopItem::OnCreate() { anim = object().GetComponent<Animator>(); }

void ShopItem::CopyFrom(const SceneComponent& original) {
    // Object references are wired by the entry's own prefab; data is copied.
    const auto& from = static_cast<const ShopItem&>(original);
    item = from.item;
    rarityParams = from.rarityParams;
    rarityPlankColor = from.rarityPlankColor;
    isOpened = from.isOpened;
    isDefault_ = from.isDefault_;
}

void ShopItem::Init() {
    if (!item) return;
    isDefault_ = item->isDefault;
    const auto rarity = static_cast<size_t>(item->rarity);
    // A rarity without an entry leaves the text and colour as they were: with two entries, epic
    // (2) is skipped and the plank keeps the current rarityPlankColor.
    if (rarity < rarityParams.size()) {
        if (Text* t = rarityText.Get()) t->text = rarityParams[rarity].name;
        rarityPlankColor = rarityParams[rarity].color;
    }
    if (Text* t = costText.Get()) t->text = std::to_string(item->cost);
    if (Button* b = adsButton.Get()) b->object().SetActive(item->isCanBuyForAds);
    if (Image* plank = rarityPlank.Get()) plank->color = rarityPlankColor;
    SetIcon();
}

void ShopItem::SetIcon() {
    if (!item) return;
    RawImage* image = iconImage.Get();
    const ShopIcons* icons = ShopIcons::instance.Get();
    if (image && icons) image->texture = icons->Find(item->iconSprite);
}

RenderTexture* ShopIcons::Find(std::string_view name) const {
    // The first icon of a name wins. The list keeps ownership of the texture; the caller gets a
    // plain pointer.
    for (const auto& [n, texture] : icons)
        if (n == name) return texture.get();
    return nullptr;
}

void ShopPageButton::SetActive(bool isActive) {
    if (!group) group = object().GetComponent<CanvasGroup>();
    alpha = isActive ? 1.0f : inactiveAlpha;
    if (CanvasGroup* g = group.Get()) g->alpha = alpha;
}

void ShopItem::Open() {
    isOpened = true;
    onOpen.Invoke();
}

void ShopItem::Close() {
    isOpened = false;
    onClose.Invoke();
}

std::string ShopItem::OpenedKey(std::string_view prefName, std::string_view assetName) {
    // For example, "Horse" and "Red" give "HorseIsItemOpenedRed". Renaming an asset file therefore
    // loses its saved state.
    return std::string(prefName) + "IsItemOpened" + std::string(assetName);
}

void ShopItem::Save(const std::string& prefName) const {
    if (!item) return;
    KeyValueStore::SetInt(OpenedKey(prefName, item->name), isOpened ? 1 : 0);
}

void ShopItem::Load(const std::string& prefName) {
    if (!item) return;
    const int stored = KeyValueStore::GetInt(OpenedKey(prefName, item->name), 0);
    // A default item is opened even when 0 is stored. Nothing is written back here; only Save
    // writes.
    isOpened = stored == 1 || isDefault_;
    if (isOpened)
        onOpen.Invoke();
    else
        onClose.Invoke();
}

void ShopItem::Activate(bool silent) {
    onActivate.Invoke();
    // A silent activation still raises onActivate, so the looks update, but the actions are not
    // run.
    if (silent) return;
    // A copy: an action may rebuild the page and this entry's list with it.
    const auto actions = onActivateAction;
    for (const auto& action : actions)
        if (action) action(*this);
}

void ShopItem::PlayEffect() {
    if (ParticleSystem* p = particles.Get()) p->Play();
}

// ---- the grid -------------------------------------------------------------------

SceneObject& ItemsPanel::Content() {
    if (SceneObject* c = content.Get()) return *c;
    if (ScrollView* view = scrollRect.Get())
        if (UiRect* area = view->content.Get()) return area->object();
    return object();
}

void ItemsPanel::Clear() {
    // Fillers carry no ShopItem, so they survive this call; CreateItems replaces them.
    for (ShopItem* entry : Content().GetComponentsInChildren<ShopItem>(true)) Destroy(&entry->object());
}

std::vector<Weak<ShopItem>> ItemsPanel::CreateItems(ShopItem* itemPrefab, std::vector<ShopItemRef>& items) {
    // Reorders the caller's own list, which must hold no null items. A default costing 500 comes
    // before a common at 100, and that before a rare at 50. Full ties keep their incoming order.
    std::stable_sort(items.begin(), items.end(), [](const ShopItemRef& a, const ShopItemRef& b) {
        if (a->isDefault != b->isDefault) return a->isDefault;
        if (a->rarity != b->rarity) return a->rarity < b->rarity;
        return a->cost < b->cost;
    });
    SceneObject& parent = Content();
    std::vector<Weak<ShopItem>> result;
    for (const ShopItemRef& asset : items) {
        ShopItem* entry = nullptr;
        if (itemPrefab) {
            // Each entry is named after its item, as one made without a template is.
            SceneObject* copy = Clone(itemPrefab->object(), &parent.transform());
            if (copy) copy->SetName(asset->name);
            if (copy) entry = copy->GetComponent<ShopItem>();
        } else {
            entry = CreateObject(asset->name, &parent.transform())->AddComponent<ShopItem>();
        }
        // A template without a ShopItem gives no entry, so the result can be shorter than `items`
        // and must not be matched to it by index.
        if (!entry) continue;
        // The item is set before Init, which does nothing without one.
        entry->item = asset;
        entry->Init();
        result.emplace_back(entry);
    }
    // Fillers of an earlier build go first, otherwise each rebuild would add three more blanks.
    for (const Weak<SceneObject>& filler : emptyGO)
        if (SceneObject* f = filler.Get()) Destroy(f);
    emptyGO.clear();
    for (int i = 0; i < 3; ++i) {
        SceneObject* filler = CreateObject("Empty", &parent.transform());
        // As big as an entry, so the grid ends with blank space.
        UiRect& rect = RectOf(filler);
        if (itemPrefab)
            if (const UiRect* size = itemPrefab->object().GetComponent<UiRect>()) rect.SetSize(size->sizeDelta);
        filler->transform().SetAsLastSibling();
        emptyGO.emplace_back(filler);
    }
    return result;
}

}  // namespace rf
