// Resource numbers shared by the resource script and the backend.
#ifndef TOBIK_PLATFORM_WIN32_RESOURCE_IDS_H
#define TOBIK_PLATFORM_WIN32_RESOURCE_IDS_H

// The lowest-numbered icon group is the one Explorer shows as the file icon.
#define TOBIK_IDI_WINDOW 1
#define TOBIK_IDC_POINTER 2
// String 1 is the name the screen-saver settings show.
#define TOBIK_IDS_NAME 1

#endif
