// The chain walk's step over the far-memory services (chain_walk.h).
#include "chain_walk.h"

bool lharc_step_chain()
{
    ChainWalk& walk = lharc_walk;
    for (;;) {
        std::uint16_t distance = static_cast<std::uint16_t>(walk.position - walk.candidate);
        if (distance <= walk.lastDistance || distance > walk.reach) return false;
        walk.lastDistance = distance;
        ++walk.tried;
        if (dos::FarReadWord(walk.probe - distance) == walk.want) return true;
        if (walk.tried >= walk.budget) return false;
        walk.candidate = dos::FarReadWord(walk.chain + 2u * (walk.candidate & walk.mask));
    }
}
