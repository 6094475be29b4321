// The character's model history: four records of the replicated
// "modelNetData" property, kept right after the record itself.

#include "characters/character.h"

uint8_t* CCharacter::CmodelNetData_NetHistory::getHistory() { return m_entries[0]; }

uint8_t* CCharacter::CmodelNetData_NetHistory::getEntry() { return m_entries[getIndex()]; }
