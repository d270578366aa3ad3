// Files a fuzz input is put into, at memory speed: regular files in a
// scratch directory on tmpfs (/dev/shm when there is one), each created
// once per process and held open, so an input costs one write (and a
// truncate when it is shorter than the one before). The readers open them by name as they would any drop file, so
// the whole DOS file layer (name matching, opening, reading) runs on every
// input; only the disk is gone.
#pragma once

#include <cstddef>
#include <cstdint>

// The scratch directory, made on first use and removed with its files at
// exit (no "/" at its end).
const char* ScratchDirectory();

// A file of that name in the scratch directory holding exactly these bytes.
void ScratchFileFill(const char* name, const std::uint8_t* data, std::size_t size);
// A second name for a scratch file already filled once (a hard link).
void ScratchFileAlias(const char* name, const char* alias);

// The lowest free descriptor, taken before an input runs; the check after it
// ends the run when that descriptor is now held: a reader that leaves its
// file open would, over a campaign, run the process out of descriptors far
// from the input that did it.
int LowestFreeDescriptor();
void CheckNoDescriptorLeft(int lowest_free_before);
