#pragma once
// Start-up's side of the auxiliary window registry.

class QMdiArea;

// Creates the drum kit, song, pattern list and librarian windows in this order: each from its
// registered factory, or as a minimised empty placeholder under its caption.
void createAuxWindows(QMdiArea* client);
