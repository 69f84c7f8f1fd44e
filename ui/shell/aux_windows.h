#pragma once
// The four auxiliary windows of the run.

class QMdiArea;
struct WindowContext;

// Creates the drum kit, song, pattern list and librarian windows in this order.
void createAuxWindows(QMdiArea* client, const WindowContext& context);
