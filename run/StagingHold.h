// What a successful run holds for the launcher's start: the staging folder,
// open without delete sharing since it was made, so that no other process can
// rename or delete it, and the staged launcher, open without write or delete
// sharing since it was checked, so that none can change or replace it. The
// driver lets both go once the launcher has started: from then on the folder
// is the launcher's, which cleans it up ("-cleandir").
#pragma once

#include "win/Handle.h"

struct StagingHold {
    win::Handle folder;
    win::Handle launcher;

    void Release()
    {
        launcher.Close();
        folder.Close();
    }
};
