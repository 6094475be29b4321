#pragma once

// Start-up registrations: the class-registry entries of every entity class
// and the descriptors of every packet class, built as static objects before
// the program's entry.
//
// Entries are only built here. Each class enters the registry during the
// game's start-up, when the game calls the class's registration function;
// that function enters the entry (registerEntityClass, which is idempotent),
// copies the parent's records (CEntityClassType::inheritFromParent) and adds
// its own properties. Classes whose subsystem is not built yet are entered by
// registerStartupEntityClasses; their factories and object sizes are
// installed with setStartupEntityClassFactory and setStartupEntityClassSize
// when their classes are built. Until then a concrete class answers no
// instance, with a text that says its class is not built yet, and its
// object size reads 0.
//
// CCinematEventBase and CCinematEventScript are built like the others but
// entered in no registry (the cinematic-event registry stays empty).
//
// Threads: start-up runs on the main thread.

#include <cstdint>

#include "entity/entity_class.h"
#include "entity/packet.h"

// X(class, parent class, concrete (has a factory), current saved version).
// The parent is a class of this table, or CEntity.
#define ENTITY_STARTUP_CLASSES(X)                                 \
  X(CActor, CActorBase, 0, 1)                                     \
  X(CActorBase, CEntity, 0, 8)                                    \
  X(CAINode, CActor, 1, 11)                                       \
  X(CAiSplinePath, CSplinePath, 1, 1)                             \
  X(CAlligator, CAnimal, 1, 1)                                    \
  X(CAngler, CHuman, 1, 1)                                        \
  X(CAnimal, CCharacter, 0, 1)                                    \
  X(CAttachmentModel, CActor, 1, 1)                               \
  X(CBarrier, CActor, 1, 6)                                       \
  X(CBlack_Crappie, CFish, 1, 1)                                  \
  X(CBoat, CVehicleBase, 1, 1)                                    \
  X(CBoneSimActor, CBoneSimActorBase, 1, 4)                       \
  X(CBoneSimActorBase, CActor, 1, 1)                              \
  X(CBoxActor, CActor, 1, 59)                                     \
  X(CBoxTest, CActor, 1, 1)                                       \
  X(CBuoy, CBoxActor, 1, 1)                                       \
  X(CCameraPathActor, CSplinePath, 1, 9)                          \
  X(CCastingPowerIndicator, CBoxActor, 1, 1)                      \
  X(CCatfish, CFish, 1, 1)                                        \
  X(CCharacter, CActor, 0, 1)                                     \
  X(CCinematEventBase, CEntity, 0, 1)                             \
  X(CCinematEventScript, CCinematEventBase, 1, 1)                 \
  X(CCinematicSkeletonModel, CActor, 1, 2)                        \
  X(CDrifter, CBuoy, 1, 1)                                        \
  X(CEel, CFish, 1, 1)                                            \
  X(CEmitter, CActor, 1, 32)                                      \
  X(CFish, CCharacter, 0, 1)                                      \
  X(CFishingReel, CActor, 1, 1)                                   \
  X(CFishingRod, CActor, 1, 2)                                    \
  X(CFishSpawner, CActor, 1, 3)                                   \
  X(CGrass, CActor, 1, 7)                                         \
  X(CHair, CAttachmentModel, 1, 1)                                \
  X(CHuman, CCharacter, 0, 5)                                     \
  X(CIndicatorDownArrow, CActor, 1, 1)                            \
  X(CLine, CActor, 1, 1)                                          \
  X(CLiteBulb, CActor, 1, 22)                                     \
  X(CLMBass, CFish, 1, 1)                                         \
  X(CLure, CActor, 1, 1)                                          \
  X(CMallard, CAnimal, 1, 1)                                      \
  X(CMenuActor, CActor, 1, 5)                                     \
  X(CMenuCameraPath, CCameraPathActor, 1, 1)                      \
  X(CMenuCameraPoint, CActor, 1, 1)                               \
  X(CMenuHero, CActor, 1, 1)                                      \
  X(CMenuStation_Aquarium, CMenuActor, 1, 1)                      \
  X(CMenuStation_BoatMotors, CMenuActor, 1, 1)                    \
  X(CMenuStation_KWD, CMS_BKWD, 1, 1)                             \
  X(CMenuStation_KWD_Equipment, CMS_BKWD_Equipment, 1, 1)         \
  X(CMenuStation_CreateProfile, CMS_BCreateProfile, 1, 1)         \
  X(CMenuStation_Garage, CMenuActor, 1, 1)                        \
  X(CMenuStation_LevelSelect, CMS_BLevelSelect, 1, 1)             \
  X(CMenuStation_LoadDeleteProfile, CMS_BLoadDeleteProfile, 1, 1) \
  X(CMenuStation_MainMenu, CMS_BMainMenu, 1, 1)                   \
  X(CMenuStation_MiniGameSelect, CMS_BMiniGameSelect, 1, 1)       \
  X(CMenuStation_Profiles, CMS_BProfiles, 1, 1)                   \
  X(CMenuStation_Start, CMS_BStart, 1, 1)                         \
  X(CMenuStation_TrophyRoomNode, CMenuActor, 1, 1)                \
  X(CMirrorGizmo, CActor, 1, 1)                                   \
  X(CMS_BKWD, CMenuActor, 0, 1)                                   \
  X(CMS_BKWD_Equipment, CMenuActor, 0, 1)                         \
  X(CMS_BCreateProfile, CMenuActor, 0, 1)                         \
  X(CMS_BLevelSelect, CMenuActor, 0, 1)                           \
  X(CMS_BLoadDeleteProfile, CMenuActor, 0, 1)                     \
  X(CMS_BMainMenu, CMenuActor, 0, 1)                              \
  X(CMS_BMiniGameSelect, CMenuActor, 0, 1)                        \
  X(CMS_BProfiles, CMenuActor, 0, 1)                              \
  X(CMS_BStart, CMenuActor, 0, 1)                                 \
  X(CMusky, CFish, 1, 1)                                          \
  X(CNorthern_Pike, CFish, 1, 1)                                  \
  X(CPathPoint, CActor, 1, 5)                                     \
  X(CPhysicsObject, CPhysicsObjectBase, 1, 1)                     \
  X(CPhysicsObjectBase, CActor, 0, 1)                             \
  X(CPlatform, CActor, 1, 30)                                     \
  X(CProp, CActor, 1, 1)                                          \
  X(CRTTGizmo, CActor, 1, 1)                                      \
  X(CSign, CActor, 1, 2)                                          \
  X(CSMBass, CFish, 1, 1)                                         \
  X(CSnagVol, CActor, 1, 6)                                       \
  X(CSoundActor, CActor, 1, 2)                                    \
  X(CSpinner, CActor, 1, 9)                                       \
  X(CSplinePath, CActor, 0, 1)                                    \
  X(CSpotted_Bass, CFish, 1, 1)                                   \
  X(CStriped_Bass, CFish, 1, 1)                                   \
  X(CSunfish, CFish, 1, 1)                                        \
  X(CTerritoryNode, CActor, 1, 5)                                 \
  X(CTrigger, CActor, 1, 35)                                      \
  X(CTrophyProp, CActor, 1, 1)                                    \
  X(CTrout, CFish, 1, 1)                                          \
  X(CVehicle, CActor, 0, 1)                                       \
  X(CVehicleBase, CActor, 0, 1)                                   \
  X(CVehicleEntryNode, CActor, 1, 1)                              \
  X(CVolLite, CActor, 1, 4)                                       \
  X(CWalleye, CFish, 1, 1)                                        \
  X(CWaterActor, CWaterActorBase, 1, 21)                          \
  X(CWaterActorBase, CActor, 0, 21)                               \
  X(CWayPoint, CActor, 1, 3)                                      \
  X(CWhite_Crappie, CFish, 1, 1)                                  \
  X(CWindActor, CActor, 1, 1)                                     \
  X(MapDevice, CActor, 1, 1)                                      \
  X(MenuActor, CActor, 1, 4)

/// Each start-up class's position in the table.
enum EStartupEntityClass : int32_t {
#define ENTITY_STARTUP_CLASS_INDEX(name, parent, concrete, version) eStartupClass_##name,
  ENTITY_STARTUP_CLASSES(ENTITY_STARTUP_CLASS_INDEX)
#undef ENTITY_STARTUP_CLASS_INDEX
      eStartupClass_Count
};
static_assert(eStartupClass_Count == 99, "99 start-up class entries besides CEntity's and CGlobalEntity's");

// The entries, one g_entityClass_<class> per class of the table.
#define ENTITY_STARTUP_CLASS_DECLARE(name, parent, concrete, version) extern CEntityClassType g_entityClass_##name;
ENTITY_STARTUP_CLASSES(ENTITY_STARTUP_CLASS_DECLARE)
#undef ENTITY_STARTUP_CLASS_DECLARE

/// The entry at a table position.
CEntityClassType& getStartupEntityClass(EStartupEntityClass index);
/// True for the two entries that no registry holds (cinematic events).
bool isCinematEventStartupClass(const CEntityClassType& entry);

/// Enters entry in registry unless it is already there. First brings the
/// entry's copy of its parent's records up to date
/// (CEntityClassType::refreshInheritedMembers).
void registerEntityClass(SPointerList& registry, CEntityClassType& entry);
/// Enters every start-up entry but the two cinematic-event ones in registry,
/// in table order, skipping those already entered. The game calls it with
/// g_entityClassRegistry after the built classes' registrations.
void registerStartupEntityClasses(SPointerList& registry);

/// The entity framework's part of the game's start-up, after the built
/// classes' own registrations: enters the property packet's descriptor in
/// g_packetRegistry and every start-up entry in g_entityClassRegistry.
void registerEntityFrameworkAtStartup();

/// Installs the factory of a concrete start-up class once its class is
/// built. False (nothing changed) when entry is not a start-up entry or is
/// abstract.
bool setStartupEntityClassFactory(const CEntityClassType& entry, EntityFactory factory);
/// Sets the object size of a start-up entry (abstract or concrete) once its
/// class is built. False (nothing changed) when entry is not a start-up
/// entry.
bool setStartupEntityClassSize(const CEntityClassType& entry, uint32_t objectSize);
/// True for a concrete start-up entry whose factory is not installed yet.
bool isStartupFactoryMissing(const CEntityClassType& entry);

// Packet descriptors of the classes other than CPacket_CEntityProperty
// (entity_property_packet.h). Building a descriptor computes its wire id;
// each class's registration enters it in the packet registry later: the six
// session packets when the network starts; the last five never.
extern SPacketDescriptor g_packetDescriptor_FindLocalSession;          ///< version 1, 8 bytes, flags 4
extern SPacketDescriptor g_packetDescriptor_LocalSessionFound;         ///< version 1, 8 bytes, flags 4
extern SPacketDescriptor g_packetDescriptor_JoinLocalSession;          ///< version 1, 0 bytes, flags 4
extern SPacketDescriptor g_packetDescriptor_LocalSessionAddPlayer;     ///< version 1, 4 bytes, flags 2
extern SPacketDescriptor g_packetDescriptor_LocalSessionRemovePlayer;  ///< version 1, 4 bytes, flags 2
extern SPacketDescriptor g_packetDescriptor_BeginSession;              ///< version 1, 64 bytes, flags 2
extern SPacketDescriptor g_packetDescriptor_ObjectFactorySync;         ///< version 1, 44 bytes, flags 2
extern SPacketDescriptor g_packetDescriptor_PhysicsObjectDie;          ///< version 1, 4 bytes, flags 2
extern SPacketDescriptor g_packetDescriptor_PhysicsObjectUpdate;       ///< version 1, 156 bytes, flags 2
extern SPacketDescriptor g_packetDescriptor_PhysicsObjectGibObject;    ///< version 1, 4 bytes, flags 2
extern SPacketDescriptor g_packetDescriptor_MirtoRPC;                  ///< version 1, 516 bytes, flags 2
