#pragma once
// The four auxiliary windows of the run.

class QMdiArea;

// Creates the drum kit, song, pattern list and librarian windows in this order.
void createAuxWindows(QMdiArea* client);
