#pragma once

// A batch's pool of gs workers: one gs per lane of the batch's works (WorkLane), each
// started once and given file after file on its standard input, so that a batch of small
// files costs gs's interpretation of them and not a start of gs for each.
//
// Every file runs in a save of its own, with the framing that a run of its own would give it
// (render/gs_framing.h, set up and trapped once per worker), and reads nothing of the jobs around
// it: its results are read between the marks of its own job's token, which the file cannot read,
// and the job ends with the state after the restore. A worker is replaced before its next file when
// it cannot be shown clean: a state after the restore that differs from the state before the file
// (save level, allocation mode, user and system parameters, what global VM holds: globaldict, the
// font directories, the base fonts, and every writable dictionary and array of global VM that a
// file can reach, compared with a copy taken at the worker's setup; the page device's size,
// resolution and offset), a prohibited
// operator that the check counted and its trap then ran (setglobal, say; one the trap made do
// nothing, as it does setpagedevice, reached nothing of gs's), a substituted font (gs names it once
// per process), a time-out, half its CPU time used, FilesPerWorker files served. A worker that ends
// during a job (a PostScript error, quit, a signal) takes only that job, which then runs alone in a
// gs of its own, as it would without the pool; so does a job on which the check counted what gs's
// own font loading called (a file that called setglobal first, say: a worker has its base fonts
// loaded ahead). The writable strings of global VM that a file can reach get the bytes of the
// worker's setup back after every job instead: gs writes into some of its own as it reads an
// ordinary file.
//
// A worker for previews sets each job's page up in the job (its size, halftone and
// translation, as a gs of its own has them from its command line) and writes the raster on
// its standard output: the job holds those bytes until its end has come, and hands them to
// its Sink only when they are its page's raster to the byte, header and rows; anything else
// (the file wrote there too) makes the job run again alone and replaces the worker.

#include "render/gs_framing.h"

#include <cstdint>
#include <string>
#include <vector>

// How many files one worker serves before it is replaced.
inline constexpr int FilesPerWorker = 1000;

// The largest raster (its rows' bytes) that a worker renders: the job holds it whole until
// its end has come, and a larger one runs in a gs of its own, streamed as it comes.
inline constexpr std::int64_t HeldRasterLimit = std::int64_t{4} << 20;

// Makes the works of the batch that follows run their jobs with these device arguments and
// a framing of this mode and setup on the pool's workers (other jobs run in a gs of their
// own): each lane's worker is started as its first work starts, and all of them end with
// the program.
void StartGhostscriptPool(const std::vector<std::string>& Device, FrameMode Mode,
                          const std::string& Setup);
// Ends the workers once the batch is done, so that none outlives it.
void EndGhostscriptPool();
// Whether this work's lane has a worker to take its jobs of this mode.
bool PoolServesThisWork(FrameMode Mode);
