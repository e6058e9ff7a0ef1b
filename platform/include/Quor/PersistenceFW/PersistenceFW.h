#pragma once

// Every interface and record of the persistence framework in one include.
#include "Quor/PersistenceFW/Blob.h"
#include "Quor/PersistenceFW/Container.h"
#include "Quor/PersistenceFW/Forward.h"
#include "Quor/PersistenceFW/Listeners.h"
#include "Quor/PersistenceFW/Model.h"
#include "Quor/PersistenceFW/PFW.h"
#include "Quor/PersistenceFW/PersistentObject.h"
#include "Quor/PersistenceFW/Report.h"
#include "Quor/PersistenceFW/UndoRedo.h"
