#pragma once

// The kernel's types in one include.
#include "Quor/Any.h"
#include "Quor/Exception.h"
#include "Quor/Factory.h"
#include "Quor/Interface.h"
#include "Quor/Mutex.h"
#include "Quor/Object.h"
#include "Quor/Result.h"
#include "Quor/Sequence.h"
#include "Quor/ServiceAccess.h"
#include "Quor/SmartPointer.h"
#include "Quor/StringUtility.h"
#include "Quor/TypeCode.h"
#include "Quor/UUID.h"
