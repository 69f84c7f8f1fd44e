#pragma once
// Asks RealtimeKit for real-time scheduling of the calling thread; true when it was granted.

namespace platform {

bool askRealtimeKit(int wantedPriority);

}  // namespace platform
