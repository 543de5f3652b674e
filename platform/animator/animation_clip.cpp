#include "platform/animator/animation_clip.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/core/object.h"

namespace rf {

Pose& Pose::Set(std::string_view bone, const glm::vec3& degrees) { return Set(bone, EulerToQuat(degrees)); }

namespace {
template <class Bones>
auto FindBone(Bones& bones, std::string_view name) {
    return std::lower_bound(bones.begin(), bones.end(), name,
                            [](const Pose::Bone& b, std::string_view n) { return b.name.compare(n) < 0; });
}
}  // namespace

Pose& Pose::Set(std::string_view bone, const glm::quat& rotation) {
    auto it = FindBone(rotations, bone);
    if (it != rotations.end() && it->name == bone)
        it->rotation = glm::normalize(rotation);
    else
        rotations.insert(it, Bone{std::string(bone), glm::normalize(rotation)});
    return *this;
}

glm::quat Pose::Rotation(std::string_view bone) const {
    auto it = FindBone(rotations, bone);
    return it != rotations.end() && it->name == bone ? it->rotation : glm::quat(1, 0, 0, 0);
}

namespace {
// Which entries of two poses blend together, in bone order: an index into
// each pose's list, -1 on the side that leaves the bone out.
using BonePairs = std::vector<std::pair<int, int>>;

BonePairs PairBones(const Pose& a, const Pose& b) {
    BonePairs pairs;
    pairs.reserve(std::max(a.rotations.size(), b.rotations.size()));
    // Both lists are in bone order: one walk over the two keeps the result in order.
    size_t ia = 0, ib = 0;
    const size_t aEnd = a.rotations.size(), bEnd = b.rotations.size();
    while (ia != aEnd || ib != bEnd) {
        if (ib == bEnd || (ia != aEnd && a.rotations[ia].name < b.rotations[ib].name))
            pairs.emplace_back(static_cast<int>(ia++), -1);
        else if (ia == aEnd || b.rotations[ib].name < a.rotations[ia].name)
            pairs.emplace_back(-1, static_cast<int>(ib++));
        else
            pairs.emplace_back(static_cast<int>(ia++), static_cast<int>(ib++));
    }
    return pairs;
}

Pose BlendPaired(const Pose& a, const Pose& b, const BonePairs& pairs, float weight) {
    const float w = std::clamp(weight, 0.0f, 1.0f);
    const glm::quat rest(1, 0, 0, 0);
    Pose out;
    out.rotations.reserve(pairs.size());
    for (const auto& [ia, ib] : pairs) {
        if (ib < 0) {
            const Pose::Bone& x = a.rotations[static_cast<size_t>(ia)];
            out.rotations.push_back({x.name, glm::normalize(glm::slerp(x.rotation, rest, w))});
        } else if (ia < 0) {
            const Pose::Bone& y = b.rotations[static_cast<size_t>(ib)];
            out.rotations.push_back({y.name, glm::normalize(glm::slerp(rest, y.rotation, w))});
        } else {
            const Pose::Bone& x = a.rotations[static_cast<size_t>(ia)];
            const Pose::Bone& y = b.rotations[static_cast<size_t>(ib)];
            out.rotations.push_back({x.name, glm::normalize(glm::slerp(x.rotation, y.rotation, w))});
        }
    }
    out.pelvisOffset = glm::mix(a.pelvisOffset, b.pelvisOffset, w);
    return out;
}
}  // namespace

Pose BlendPoses(const Pose& a, const Pose& b, float weight) { return BlendPaired(a, b, PairBones(a, b), weight); }

AnimationClip::PoseFunction Keyframes(std::vector<PoseKey> keys) {
    std::stable_sort(keys.begin(), keys.end(), [](const PoseKey& x, const PoseKey& y) { return x.time < y.time; });
    // The keys never change: how each one's bones pair with the previous
    // key's is worked out once, not on every sample.
    std::vector<BonePairs> pairs(keys.size());
    for (size_t i = 1; i < keys.size(); ++i) pairs[i] = PairBones(keys[i - 1].pose, keys[i].pose);
    return [keys = std::move(keys), pairs = std::move(pairs)](float t) -> Pose {
        if (keys.empty()) return Pose{};
        if (t <= keys.front().time) return keys.front().pose;
        for (size_t i = 1; i < keys.size(); ++i) {
            const PoseKey& next = keys[i];
            if (t > next.time) continue;
            const PoseKey& prev = keys[i - 1];
            const float span = next.time - prev.time;
            if (span <= 0) return next.pose;
            const float u = (t - prev.time) / span;
            return BlendPaired(prev.pose, next.pose, pairs[i], u * u * (3 - 2 * u));
        }
        return keys.back().pose;
    };
}

}  // namespace rf
