/* The write floor of the package benchmark: writes a tree's files under Wine
 * from bytes already in memory, as an unpack would if decoding cost nothing.
 *   writefloor.exe <blob> <list> <folder>
 * <blob> holds every file's bytes one after the other; <list> has one line per
 * entry, "d <path>" for a folder or "f <size> <path>" for a file, in order,
 * paths relative with backslashes. The blob is read whole first; the program
 * prints the seconds it then took to make the folders and write the files. */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: writefloor <blob> <list> <folder>\n");
        return 2;
    }
    FILE* blob = fopen(argv[1], "rb");
    FILE* list = fopen(argv[2], "r");
    if (!blob || !list) {
        fprintf(stderr, "writefloor: cannot open the blob or the list\n");
        return 1;
    }
    _fseeki64(blob, 0, SEEK_END);
    const long long total = _ftelli64(blob);
    _fseeki64(blob, 0, SEEK_SET);
    char* bytes = malloc(total > 0 ? (size_t)total : 1);
    if (!bytes || fread(bytes, 1, (size_t)total, blob) != (size_t)total) {
        fprintf(stderr, "writefloor: cannot read the blob\n");
        return 1;
    }
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    CreateDirectoryA(argv[3], NULL);
    char line[4096], path[8192];
    long long at = 0;
    while (fgets(line, sizeof line, list)) {
        line[strcspn(line, "\r\n")] = '\0';
        if (line[0] == 'd') {
            snprintf(path, sizeof path, "%s\\%s", argv[3], line + 2);
            if (!CreateDirectoryA(path, NULL) && GetLastError() != ERROR_ALREADY_EXISTS)
                return 1;
            continue;
        }
        char* name = NULL;
        const long long size = strtoll(line + 2, &name, 10);
        snprintf(path, sizeof path, "%s\\%s", argv[3], name + 1);
        HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
        if (file == INVALID_HANDLE_VALUE)
            return 1;
        for (long long done = 0; done < size;) {
            const DWORD slice = size - done > (1 << 20) ? (1 << 20) : (DWORD)(size - done);
            DWORD written = 0;
            if (!WriteFile(file, bytes + at + done, slice, &written, NULL) || written == 0)
                return 1;
            done += written;
        }
        CloseHandle(file);
        at += size;
    }
    QueryPerformanceCounter(&end);
    printf("%.6f\n", (double)(end.QuadPart - start.QuadPart) / (double)frequency.QuadPart);
    return at == total ? 0 : 1;
}
