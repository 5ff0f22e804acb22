#pragma once
// What the read loop calls in the document store, the change pipeline, the project index and the
// engine bridge.

#include "server/backend.hpp"
#include "server/documents.hpp"
#include "server/pipeline.hpp"
#include "server/project_index.hpp"
