// line_candidates.cpp - the member lists of text-line candidates.
//
// A line candidate lists the blocks of one text line, at most
// MaxLineMembers of them.  Most lines hold a few dozen characters, so the
// list starts small and doubles as it fills, up to the cap; what a line
// lists does not depend on how its room was obtained.
#include <algorithm>

#include "lines/line_core.h"

namespace zs {

namespace {
constexpr int32_t kFirstMemberRoom = 8;  // entries
}  // namespace

int32_t MemberCapacity(int32_t count) {
    if (count <= 0) return 0;
    int32_t room = kFirstMemberRoom;
    while (room < count && room < MaxLineMembers) room *= 2;
    return std::min(room, MaxLineMembers);
}

bool ReserveMembers(LineCandidate& c, int32_t count) {
    count = std::min(count, MaxLineMembers);
    const int32_t have = c.members == nullptr ? 0 : MemberCapacity(c.memberCount);
    const int32_t need = MemberCapacity(count);
    if (need <= have) return true;
    void* p = ZsRealloc(c.members, static_cast<std::size_t>(need) * sizeof(int32_t));
    if (p == nullptr) return false;
    c.members = static_cast<int32_t*>(p);
    return true;
}

bool AppendMember(LineCandidate& c, int32_t block) {
    if (c.memberCount >= MaxLineMembers) return true;  // full: the block is not listed
    if (!ReserveMembers(c, c.memberCount + 1)) return false;
    c.members[c.memberCount++] = block;
    return true;
}

void KillCandidate(LineCandidate& c) {
    c.memberCount = 0;
    ZsFree(c.members);
    c.members = nullptr;
}

void CompactCandidates(GrowArray<LineCandidate>& lines) {
    int32_t kept = 0;
    for (int32_t i = 0; i < lines.count; ++i) {
        LineCandidate& c = lines[i];
        if (c.memberCount == 0) {
            ZsFree(c.members);
            continue;
        }
        if (kept != i) lines[kept] = c;
        ++kept;
    }
    lines.count = kept;
    if (kept == 0) lines.RemoveAll();
}

}  // namespace zs
