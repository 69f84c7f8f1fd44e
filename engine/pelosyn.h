#pragma once
/* The exported interface of the MIDI engine library pelosyn. The program passes pointers into
   its own fixed blocks; the engine reads them at every step until WM_ENGINE_STOPPED. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PELOSYN_API __attribute__((visibility("default")))

enum { PLAY_PATTERN = 11, PLAY_SONG = 22, PLAY_RECORD = 33 };

enum { WM_ENGINE_BEAT = 1225, WM_ENGINE_NOTE = 1226, WM_ENGINE_STEP = 1227, WM_ENGINE_STOPPED = 2980 };

/* Runs the "Device Configuration" dialog; 1 when it closes. */
PELOSYN_API int rvConfigure(void);
/* Sends one short message on the output device (opened and closed for it); nothing while playing. */
PELOSYN_API void rvSendMidiEvent(uint32_t status, uint32_t data1, uint32_t data2);
/* Starts playback; 1 when started, 0 when refused. kit is the 312-byte DrumKit block. */
PELOSYN_API int rvPlayBack(const uint8_t* patternStore, const void* kit, uint32_t division, uint32_t mode,
                           const int32_t* patternIndex, uint32_t channel, uint32_t beatsPerMeasure,
                           const int32_t* stepTable, const int8_t* songPlayBuffer, int32_t songStart);
PELOSYN_API void rvStopPlay(void);
/* The groove block (an engine::GrooveBlock) the following playbacks read at every step, kept in
   place by the caller like the pattern store; null: no groove. */
PELOSYN_API void rvSetGroove(const void* grooveBlock);
/* StepPeriod := 60000 / (tempo * division) ms; returns it. */
PELOSYN_API uint32_t rvSetTiming(uint32_t tempo, uint32_t division);

#ifdef __cplusplus
}
#endif
