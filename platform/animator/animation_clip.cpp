#include "platform/animator/animation_clip.h"

#include <algorithm>

#include "platform/core/object.h"

namespace rf {

Pose& Pose::Set(std::string_view bone, const glm::vec3& degrees) { return Set(bone, EulerToQuat(degrees)); }

Pose& Pose::Set(std::string_view bone, const glm::quat& rotation) {
    auto it = rotations.find(bone);
    if (it == rotations.end())
        rotations.emplace(std::string(bone), glm::normalize(rotation));
    else
        it->second = glm::normalize(rotation);
    return *this;
}

glm::quat Pose::Rotation(std::string_view bone) const {
    auto it = rotations.find(bone);
    return it == rotations.end() ? glm::quat(1, 0, 0, 0) : it->second;
}

Pose BlendPoses(const Pose& a, const Pose& b, float weight) {
    const float w = std::clamp(weight, 0.0f, 1.0f);
    const glm::quat rest(1, 0, 0, 0);
    Pose out;
    // Both maps are in bone order: one walk over the two, appending in order.
    auto ia = a.rotations.begin(), ib = b.rotations.begin();
    const auto aEnd = a.rotations.end(), bEnd = b.rotations.end();
    while (ia != aEnd || ib != bEnd) {
        if (ib == bEnd || (ia != aEnd && ia->first < ib->first)) {
            out.rotations.emplace_hint(out.rotations.end(), ia->first, glm::normalize(glm::slerp(ia->second, rest, w)));
            ++ia;
        } else if (ia == aEnd || ib->first < ia->first) {
            out.rotations.emplace_hint(out.rotations.end(), ib->first, glm::normalize(glm::slerp(rest, ib->second, w)));
            ++ib;
        } else {
            out.rotations.emplace_hint(out.rotations.end(), ia->first,
                                       glm::normalize(glm::slerp(ia->second, ib->second, w)));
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
