// The platform's file API in one include: folders and what names hold (Folder.h), regular files and the
// unnamed output (File.h), the file system's sync (FileSystemSync.h), watches (FileWatch.h), the fault hook
// (FaultHook.h) and how failures are told (Status.h). Only this layer calls the operating system for files.
#pragma once

#include "platform/FaultHook.h"
#include "platform/File.h"
#include "platform/FileSystemSync.h"
#include "platform/FileWatch.h"
#include "platform/Folder.h"
#include "platform/Status.h"
