#pragma once

// Finds the ledger lines above and below a stave. Built with the ledger-line search.
