#include "platform/animator/animation_clip.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/core/object.h"

namespace rf {

uint32_t BoneId(std::string_view name) {
    // Asked for when a pose first lists a bone and when an animator binds
    // its bones, never per frame; worlds on other threads share the numbers.
    static std::mutex lock;
    static std::map<std::string, uint32_t, std::less<>> ids;
    const std::lock_guard<std::mutex> hold(lock);
    auto it = ids.find(name);
    if (it == ids.end()) it = ids.emplace(std::string(name), static_cast<uint32_t>(ids.size() + 1)).first;
    return it->second;
}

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
        rotations.insert(it, Bone{std::string(bone), glm::normalize(rotation), BoneId(bone)});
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

// Both lists are in bone order: one walk over the two keeps the result in
// order. `pairs` is cleared first and keeps its storage.
void PairBonesInto(const Pose& a, const Pose& b, BonePairs& pairs) {
    pairs.clear();
    pairs.reserve(std::max(a.rotations.size(), b.rotations.size()));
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
}

BonePairs PairBones(const Pose& a, const Pose& b) {
    BonePairs pairs;
    PairBonesInto(a, b, pairs);
    return pairs;
}

// `to` names the bone `from` names (the same number is the same name).
void Rename(Pose::Bone& to, const Pose::Bone& from) {
    if (to.id == from.id && from.id != 0) return;
    to.name = from.name;
    to.id = from.id;
}

// Writes the blend into `out`, reusing its bones' storage (names are copied
// into strings that already have room).
void BlendPairedInto(const Pose& a, const Pose& b, const BonePairs& pairs, float weight, Pose& out) {
    const float w = std::clamp(weight, 0.0f, 1.0f);
    const glm::quat rest(1, 0, 0, 0);
    out.rotations.resize(pairs.size());
    size_t i = 0;
    for (const auto& [ia, ib] : pairs) {
        Pose::Bone& o = out.rotations[i++];
        if (ib < 0) {
            const Pose::Bone& x = a.rotations[static_cast<size_t>(ia)];
            Rename(o, x);
            o.rotation = glm::normalize(glm::slerp(x.rotation, rest, w));
        } else if (ia < 0) {
            const Pose::Bone& y = b.rotations[static_cast<size_t>(ib)];
            Rename(o, y);
            o.rotation = glm::normalize(glm::slerp(rest, y.rotation, w));
        } else {
            const Pose::Bone& x = a.rotations[static_cast<size_t>(ia)];
            const Pose::Bone& y = b.rotations[static_cast<size_t>(ib)];
            Rename(o, x);
            o.rotation = glm::normalize(glm::slerp(x.rotation, y.rotation, w));
        }
    }
    out.pelvisOffset = glm::mix(a.pelvisOffset, b.pelvisOffset, w);
}

// `from` copied into `out`, keeping out's storage.
void CopyPose(const Pose& from, Pose& out) {
    out.rotations.resize(from.rotations.size());
    for (size_t i = 0; i < from.rotations.size(); ++i) {
        Rename(out.rotations[i], from.rotations[i]);
        out.rotations[i].rotation = from.rotations[i].rotation;
    }
    out.pelvisOffset = from.pelvisOffset;
}

struct KeyTrack {
    std::vector<PoseKey> keys;
    std::vector<BonePairs> pairs;  // pairs[i]: how key i's bones pair with key i-1's

    explicit KeyTrack(std::vector<PoseKey> k) : keys(std::move(k)) {
        std::stable_sort(keys.begin(), keys.end(), [](const PoseKey& x, const PoseKey& y) { return x.time < y.time; });
        // The keys never change: how each one's bones pair with the previous
        // key's is worked out once, not on every sample.
        pairs.resize(keys.size());
        for (size_t i = 1; i < keys.size(); ++i) pairs[i] = PairBones(keys[i - 1].pose, keys[i].pose);
    }
    void SampleInto(float t, Pose& out) const {
        if (keys.empty()) return CopyPose(Pose{}, out);
        if (t <= keys.front().time) return CopyPose(keys.front().pose, out);
        for (size_t i = 1; i < keys.size(); ++i) {
            const PoseKey& next = keys[i];
            if (t > next.time) continue;
            const PoseKey& prev = keys[i - 1];
            const float span = next.time - prev.time;
            if (span <= 0) return CopyPose(next.pose, out);
            const float u = (t - prev.time) / span;
            return BlendPairedInto(prev.pose, next.pose, pairs[i], u * u * (3 - 2 * u), out);
        }
        CopyPose(keys.back().pose, out);
    }
};
}  // namespace

Pose BlendPoses(const Pose& a, const Pose& b, float weight) {
    Pose out;
    BlendPairedInto(a, b, PairBones(a, b), weight, out);
    return out;
}

void BlendPosesInto(const Pose& a, const Pose& b, float weight, Pose& out) {
    static BonePairs pairs;  // kept: the same bones pair the same way frame after frame
    PairBonesInto(a, b, pairs);
    BlendPairedInto(a, b, pairs, weight, out);
}

void AnimationClip::SampleInto(float seconds, Pose& out) const {
    if (poseInto) return poseInto(seconds, out);
    if (pose) return CopyPose(pose(seconds), out);
    CopyPose(Pose{}, out);
}

AnimationClip::PoseFunction Keyframes(std::vector<PoseKey> keys) {
    auto track = std::make_shared<const KeyTrack>(std::move(keys));
    return [track](float t) {
        Pose out;
        track->SampleInto(t, out);
        return out;
    };
}

void SetPoseFunction(AnimationClip& clip, size_t bones, std::function<void(float, Pose&)> fill) {
    auto f = std::make_shared<const std::function<void(float, Pose&)>>(std::move(fill));
    clip.pose = [f](float t) {
        Pose out;
        (*f)(t, out);
        return out;
    };
    clip.poseInto = [f, bones](float t, Pose& out) {
        out.pelvisOffset = glm::vec3(0);
        (*f)(t, out);
        if (out.rotations.size() == bones) return;
        // It listed other bones: start again from an empty pose.
        out.rotations.clear();
        out.pelvisOffset = glm::vec3(0);
        (*f)(t, out);
    };
}

void SetKeyframes(AnimationClip& clip, std::vector<PoseKey> keys) {
    auto track = std::make_shared<const KeyTrack>(std::move(keys));
    clip.pose = [track](float t) {
        Pose out;
        track->SampleInto(t, out);
        return out;
    };
    clip.poseInto = [track](float t, Pose& out) { track->SampleInto(t, out); };
}

}  // namespace rf
