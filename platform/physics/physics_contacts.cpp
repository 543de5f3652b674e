// Contacts after a step: Bullet's manifolds become one entry per collider
// pair (a compound body's points go to the child collider they touch),
// entries group into pairs in registration order, the pairs merge with the
// last step's into enter, stay and exit events, and the events are
// delivered to both sides, each handle checked again after every call.
#include <algorithm>

#include "platform/physics/physics_internal.h"

namespace rf::physics_detail {
namespace {

bool ObjectWants(const SceneObject& o, uint32_t hook) {
    for (const auto& comp : o.components())
        if (comp->WantsHook(hook) && comp->enabled()) return true;
    return false;
}

uint32_t HookFor(bool trigger, WorldImpl::Phase phase) {
    switch (phase) {
        case WorldImpl::Phase::Enter: return trigger ? kHookTriggerEnter : kHookCollisionEnter;
        case WorldImpl::Phase::Stay: return trigger ? kHookTriggerStay : kHookCollisionStay;
        case WorldImpl::Phase::Exit: return trigger ? kHookTriggerExit : kHookCollisionExit;
    }
    return 0;
}

// The collider a handle names, if it is still the one registered as `id`.
Collider* Resolve(const Weak<Collider>& w, uint32_t id) {
    Collider* c = w.Get();
    return c && StateOf(*c).id == id ? c : nullptr;
}

void CallHook(SceneComponent& comp, uint32_t hook, Collider& other, const Collision& collision) {
    switch (hook) {
        case kHookTriggerEnter: comp.OnTriggerEnter(other); break;
        case kHookTriggerStay: comp.OnTriggerStay(other); break;
        case kHookTriggerExit: comp.OnTriggerExit(other); break;
        case kHookCollisionEnter: comp.OnCollisionEnter(collision); break;
        case kHookCollisionStay: comp.OnCollisionStay(collision); break;
        case kHookCollisionExit: comp.OnCollisionExit(collision); break;
        default: break;
    }
}

}  // namespace

Collider* ColliderOf(const btCollisionObject* object, int index) {
    const auto* tag = static_cast<const ObjectTag*>(object->getUserPointer());
    if (!tag) return nullptr;
    if (tag->compound && tag->body) {
        const std::vector<Collider*>& shapes = StateOf(*tag->body).shapes;
        if (shapes.empty()) return nullptr;
        return index >= 0 && static_cast<size_t>(index) < shapes.size() ? shapes[static_cast<size_t>(index)]
                                                                         : shapes.front();
    }
    return tag->single;
}

bool WorldImpl::SideWants(const Collider& c, uint32_t hook) const {
    if (ObjectWants(c.object(), hook)) return true;
    const Rigidbody* b = StateOf(c).body;
    return b && &b->object() != &c.object() && ObjectWants(b->object(), hook);
}

glm::vec3 WorldImpl::VelocityOf(const Collider& c) const {
    const Rigidbody* b = StateOf(c).body;
    if (!b) return glm::vec3(0);
    if (b->isKinematic()) return Glm(BulletBody(*b)->getLinearVelocity());
    return StateOf(*b).preStepVelocity;
}

// ---- gathering ------------------------------------------------------------------------

void WorldImpl::GatherContacts() {
    entries.clear();
    pairs.clear();
    events.clear();
    points.clear();
    CollectEntries();
    SortEntries();
    GroupEntriesIntoPairs();
    MergeWithLastStep();
    RememberPairs();
}

void WorldImpl::AddEntry(Collider* a, Collider* b, btPersistentManifold* m, int order, int point, bool trigger) {
    if (!a || !b || a == b) return;
    uint32_t ida = StateOf(*a).id, idb = StateOf(*b).id;
    if (ida == 0 || idb == 0) return;
    bool aIsBody0 = true;
    if (ida > idb) {
        std::swap(a, b);
        std::swap(ida, idb);
        aIsBody0 = false;
    }
    entries.push_back({(uint64_t(ida) << 32) | idb, a, b, m, order, point, aIsBody0, trigger});
}

// One entry per manifold with points; a manifold touching a compound body
// gives one entry per point, for the child collider each point touches.
void WorldImpl::CollectEntries() {
    const int count = dispatcher.getNumManifolds();
    for (int i = 0; i < count; ++i) {
        btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        const int n = m->getNumContacts();
        if (n == 0) continue;
        const auto* t0 = static_cast<const ObjectTag*>(m->getBody0()->getUserPointer());
        const auto* t1 = static_cast<const ObjectTag*>(m->getBody1()->getUserPointer());
        if (!t0 || !t1) continue;
        const bool trigger = t0->trigger || t1->trigger;
        if (!t0->compound && !t1->compound) {
            AddEntry(t0->single, t1->single, m, i, -1, trigger);
        } else {
            for (int j = 0; j < n; ++j) {
                const btManifoldPoint& p = m->getContactPoint(j);
                AddEntry(ColliderOf(m->getBody0(), p.m_index0), ColliderOf(m->getBody1(), p.m_index1), m, i, j,
                         trigger);
            }
        }
    }
}

// By pair (registration order), then manifold, then point.
void WorldImpl::SortEntries() {
    std::sort(entries.begin(), entries.end(), [](const Entry& x, const Entry& y) {
        if (x.key != y.key) return x.key < y.key;
        if (x.order != y.order) return x.order < y.order;
        return x.point < y.point;
    });
}

// A pair is a trigger pair when any of its entries is.
void WorldImpl::GroupEntriesIntoPairs() {
    for (size_t i = 0; i < entries.size();) {
        size_t j = i;
        bool trigger = false;
        while (j < entries.size() && entries[j].key == entries[i].key) trigger |= entries[j++].trigger;
        pairs.push_back({entries[i].key, entries[i].a, entries[i].b, trigger, static_cast<int>(i), static_cast<int>(j - i)});
        i = j;
    }
}

// Enter, stay and exit by merging with the last step's pairs (both sorted by
// key). An exit is only for a pair whose colliders are still the ones that
// touched.
void WorldImpl::MergeWithLastStep() {
    size_t i = 0, j = 0;
    while (i < pairs.size() || j < prevPairs.size()) {
        if (j == prevPairs.size() || (i < pairs.size() && pairs[i].key < prevPairs[j].key)) {
            AddEvent(Phase::Enter, pairs[i].trigger, pairs[i].a, pairs[i].b, &pairs[i]);
            ++i;
        } else if (i == pairs.size() || prevPairs[j].key < pairs[i].key) {
            const PairPrev& pp = prevPairs[j];
            Collider* a = pp.a.Get();
            Collider* b = pp.b.Get();
            if (a && b && StateOf(*a).id == pp.ida && StateOf(*b).id == pp.idb) AddEvent(Phase::Exit, pp.trigger, a, b, nullptr);
            ++j;
        } else {
            AddEvent(Phase::Stay, pairs[i].trigger, pairs[i].a, pairs[i].b, &pairs[i]);
            ++i;
            ++j;
        }
    }
}

// An event only when a side has a component that wants it; a collision
// event carries both velocities and its pair's contact points.
void WorldImpl::AddEvent(Phase phase, bool trigger, Collider* a, Collider* b, const PairNow* now) {
    const uint32_t hook = HookFor(trigger, phase);
    if (!SideWants(*a, hook) && !SideWants(*b, hook)) return;
    Event e{phase, trigger, a, b, StateOf(*a).id, StateOf(*b).id, static_cast<int>(points.size()), 0,
            glm::vec3(0), glm::vec3(0)};
    if (!trigger && now) {
        e.velA = VelocityOf(*a);
        e.velB = VelocityOf(*b);
        AddContactPoints(*now, a, b);
        e.pointCount = static_cast<int>(points.size()) - e.firstPoint;
    }
    events.push_back(e);
}

// The pair's points as seen from `a`: midway between the two surfaces, the
// normal turned to a's side of the manifold.
void WorldImpl::AddContactPoints(const PairNow& now, Collider* a, Collider* b) {
    for (int k = now.first; k < now.first + now.count; ++k) {
        const Entry& en = entries[static_cast<size_t>(k)];
        const int n = en.manifold->getNumContacts();
        for (int p = 0; p < n; ++p) {
            if (en.point >= 0 && p != en.point) continue;
            const btManifoldPoint& mp = en.manifold->getContactPoint(p);
            const btVector3 mid = (mp.getPositionWorldOnA() + mp.getPositionWorldOnB()) * 0.5f;
            const glm::vec3 normal = Glm(mp.m_normalWorldOnB) * (en.aIsBody0 ? 1.0f : -1.0f);
            points.push_back({Glm(mid), normal, mp.getDistance(), a, b});
        }
    }
}

void WorldImpl::RememberPairs() {
    nextPairs.clear();
    for (const PairNow& p : pairs) nextPairs.push_back({p.key, p.a, p.b, StateOf(*p.a).id, StateOf(*p.b).id, p.trigger});
    prevPairs.swap(nextPairs);
}

// ---- delivery -------------------------------------------------------------------------

void WorldImpl::Deliver() {
    for (size_t i = 0; i < events.size(); ++i) {
        const Event e = events[i];
        for (int side = 0; side < 2; ++side)
            if (!DeliverToSide(e, side)) break;
    }
    scratch.collider = nullptr;
    scratch.rigidbody = nullptr;
    scratch.contacts.clear();
}

// The collision as `side` sees it: the other side's collider and body, the
// relative velocity, and the points (for side 1, normals and colliders flipped).
void WorldImpl::FillCollision(const Event& e, int side, Collider* other) {
    scratch.collider = other;
    Rigidbody* ob = StateOf(*other).body;
    scratch.rigidbody = ob;
    scratch.layer = other->object().layer();
    scratch.relativeVelocity = side == 0 ? e.velB - e.velA : e.velA - e.velB;
    scratch.contacts.assign(points.begin() + e.firstPoint, points.begin() + e.firstPoint + e.pointCount);
    if (side == 1)
        for (ContactPoint& cp : scratch.contacts) {
            cp.normal = -cp.normal;
            std::swap(cp.thisCollider, cp.otherCollider);
        }
}

// Calls the event's hook on one side: every enabled component on the
// collider's object, then on its body's object when that is another one.
// False when either collider left the world (before or during the calls):
// nothing more of this event is delivered.
bool WorldImpl::DeliverToSide(const Event& e, int side) {
    Collider* a = Resolve(e.a, e.ida);
    Collider* b = Resolve(e.b, e.idb);
    if (!a || !b) return false;
    Collider* self = side == 0 ? a : b;
    Collider* other = side == 0 ? b : a;
    const Weak<Collider>& selfW = side == 0 ? e.a : e.b;
    const Weak<Collider>& otherW = side == 0 ? e.b : e.a;
    const uint32_t selfId = side == 0 ? e.ida : e.idb, otherId = side == 0 ? e.idb : e.ida;
    const uint32_t hook = HookFor(e.trigger, e.phase);
    if (!e.trigger) FillCollision(e, side, other);
    SceneObject* objects[2] = {&self->object(), nullptr};
    if (Rigidbody* sb = StateOf(*self).body; sb && &sb->object() != &self->object()) objects[1] = &sb->object();
    for (SceneObject* o : objects) {
        if (!o) continue;
        for (size_t k = 0; k < o->components().size(); ++k) {
            SceneComponent* comp = o->components()[k].get();
            if (!comp->WantsHook(hook) || !comp->isActiveAndEnabled() || comp->IsDestroyRequested()) continue;
            CallHook(*comp, hook, *other, scratch);
            if (!Resolve(selfW, selfId) || !Resolve(otherW, otherId)) return false;
        }
    }
    return true;
}

}  // namespace rf::physics_detail
