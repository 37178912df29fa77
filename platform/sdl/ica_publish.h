// The BIOS inter-application area published for other programs as a POSIX shared-memory object
// of its kBdaInterApplicationSize bytes, "/pictavo-ica-UID", written through on every change
// and left as last written.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/bios_data.h"

constexpr char kStatusObjectVariable[] = "PICTAVO_STATUS_OBJECT";
// The longest name, its / included, that the variable may give.
constexpr size_t kLongestStatusObjectName = 200;

// "/pictavo-ica-" and the user's numeric id, or $PICTAVO_STATUS_OBJECT ("/name", for tests that
// must not share the user's object). false, with the reason in why, when the variable is set
// but names no object: nothing is published then.
bool IcaObjectName(char* out, size_t out_size, char* why, size_t why_size);
// Creates the object with mode 0644, or takes over one that is a regular file of this user
// written by nobody else; false with the object and the cause in why otherwise.
bool IcaPublishOpen(char* why, size_t why_size);
// The same under another name (tests).
bool IcaPublishOpenNamed(const char* name, char* why, size_t why_size);
// Copies the area's bytes into the object, if it is open.
void IcaPublish(const uint8_t* area);
// Unmaps the object; its contents stay for readers.
void IcaPublishClose();
