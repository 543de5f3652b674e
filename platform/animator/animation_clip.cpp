#include "platform/animator/animation_clip.h"

#include <algorithm>

#include "platform/core/object.h"

namespace rf {

Pose& Pose::Set(std::string_view bone, const glm::vec3& degrees) { return Set(bone, EulerToQuat(degrees)); }

namespace {
template <class Bones>
auto FindBone(Bones& bones, std::string_view name) {
    return std::lower_bound(bones.begin(), bones.end(), name,
                            [](const Pose::Bone& b, std::string_view n) { return b.name < n; });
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

Pose BlendPoses(const Pose& a, const Pose& b, float weight) {
    const float w = std::clamp(weight, 0.0f, 1.0f);
    const glm::quat rest(1, 0, 0, 0);
    Pose out;
    out.rotations.reserve(std::max(a.rotations.size(), b.rotations.size()));
    // Both lists are in bone order: one walk over the two keeps the result in order.
    auto ia = a.rotations.begin(), ib = b.rotations.begin();
    const auto aEnd = a.rotations.end(), bEnd = b.rotations.end();
    while (ia != aEnd || ib != bEnd) {
        if (ib == bEnd || (ia != aEnd && ia->name < ib->name)) {
            out.rotations.push_back({ia->name, glm::normalize(glm::slerp(ia->rotation, rest, w))});
            ++ia;
        } else if (ia == aEnd || ib->name < ia->name) {
            out.rotations.push_back({ib->name, glm::normalize(glm::slerp(rest, ib->rotation, w))});
            ++ib;
        } else {
            out.rotations.push_back({ia->name, glm::normalize(glm::slerp(ia->rotation, ib->rotation, w))});
            ++ia;
            ++ib;
        }
    }
    out.pelvisOffset = glm::mix(a.pelvisOffset, b.pelvisOffset, w);
    return out;
}

AnimationClip::PoseFunction Keyframes(std::vector<PoseKey> keys) {
    std::stable_sort(keys.begin(), keys.end(), [](const PoseKey& x, const PoseKey& y) { return x.time < y.time; });
    return [keys = std::move(keys)](float t) -> Pose {
        if (keys.empty()) return Pose{};
        if (t <= keys.front().time) return keys.front().pose;
        for (size_t i = 1; i < keys.size(); ++i) {
            const PoseKey& next = keys[i];
            if (t > next.time) continue;
            const PoseKey& prev = keys[i - 1];
            const float span = next.time - prev.time;
            if (span <= 0) return next.pose;
            const float u = (t - prev.time) / span;
            return BlendPoses(prev.pose, next.pose, u * u * (3 - 2 * u));
        }
        return keys.back().pose;
    };
}

}  // namespace rf
