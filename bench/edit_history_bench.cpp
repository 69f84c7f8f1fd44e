// Undo and redo of large edits, and what the history holds after many small ones.
#include <benchmark/benchmark.h>

#include <memory>

#include "document/document.h"
#include "document/document_edit.h"
#include "document/pattern_operations.h"

namespace {

struct DocumentDeleter {
    void operator()(Document* d) const { freeDocument(d); }
};
using DocumentPtr = std::unique_ptr<Document, DocumentDeleter>;

DocumentPtr startedDocument()
{
    DocumentPtr d(allocateDocument());
    for (int record = 0; record < KitRecords; ++record) setKitKey(*d, record, uint16_t(FirstTableKey + record % 25));
    InitDocument(*d);
    setPatternsInUse(*d, 1);
    d->session.NextPatternNumber = 2;
    return d;
}

// One undo and one redo of blanking a pattern whose 1600 cells are all filled.
void BM_UndoRedoFullPatternEdit(benchmark::State& state)
{
    DocumentPtr d = startedDocument();
    for (int line = 0; line < LinesPerPattern; ++line)
        for (int step = 0; step < StepsPerLine; ++step) setCellAt(*d, 0, line, step, uint8_t(1 + (line + step) % 127));
    BlankPattern(*d, 0);
    for (auto _ : state) {
        undoEdit(*d);
        redoEdit(*d);
    }
    state.SetLabel("one iteration = undo + redo");
}
BENCHMARK(BM_UndoRedoFullPatternEdit)->Unit(benchmark::kMicrosecond);

// One undo and one redo of an import that filled 100 patterns the way a drum part does.
void BM_UndoRedoImportOf100Patterns(benchmark::State& state)
{
    DocumentPtr d = startedDocument();
    {
        DocumentEdit edit(*d, CellScope::allPatterns());
        for (int pattern = 0; pattern < MaxPatterns; ++pattern)
            for (int line = 0; line < LinesPerPattern; ++line)
                for (int step = (pattern + line) % 3; step < StepsPerLine; step += 2 + line % 5)
                    setCellAt(*d, pattern, line, step, uint8_t(40 + (pattern * 7 + line * 3 + step) % 88));
        setPatternsInUse(*d, MaxPatterns);
        d->session.NextPatternNumber = MaxPatterns + 1;
        d->values.Tempo = 132;
        d->values.Division = 16;
    }
    for (auto _ : state) {
        undoEdit(*d);
        redoEdit(*d);
    }
    state.counters["history_bytes"] = double(d->history.memoryBytes());
    state.SetLabel("one iteration = undo + redo");
}
BENCHMARK(BM_UndoRedoImportOf100Patterns)->Unit(benchmark::kMillisecond);

// 500 clicks on cells: the memory the history holds for them.
void BM_HistoryOf500CellToggles(benchmark::State& state)
{
    size_t bytes = 0;
    for (auto _ : state) {
        DocumentPtr d = startedDocument();
        for (int n = 0; n < 500; ++n) toggleCell(*d, n % 4, n % LinesPerPattern, (n * 7) % StepsPerLine);
        bytes = d->history.memoryBytes();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["history_bytes"] = double(bytes);
}
BENCHMARK(BM_HistoryOf500CellToggles)->Unit(benchmark::kMillisecond);

}  // namespace
