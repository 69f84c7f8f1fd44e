#pragma once
// The program under a session manager: when NSM_URL is set at start-up, the program announces
// itself, keeps its work in the file the session gives, opens and saves it on the manager's
// command without asking, reports Modified as dirty/clean and hides or shows its frame.
// Without NSM_URL nothing of this runs.

// Whether NSM_URL names a manager: then nothing may wait for the user before the program has
// announced itself.
bool startedBySessionManager();
// Joins the manager of NSM_URL (nothing when it is not set); after the frame exists.
void joinSessionManager();
// Before the frame goes away.
void leaveSessionManager();
