// The component model the design assumes: persistent objects that copy into one another, and named
// components with an owner and removal notices. Ownership itself is expressed by unique_ptr members;
// the owner link is for names and notices only and never deletes anything.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// An object that can be copied into another through CopyFieldsTo.
class TPersistent {
 public:
  virtual ~TPersistent() = default;
  // The class's own name, as messages show it (for instance "TIdBasicAuthentication").
  std::string ClassName() const;
  // Copies ASource into this object: ASource.CopyFieldsTo(*this).
  void Assign(const TPersistent& ASource) { ASource.CopyFieldsTo(*this); }

 protected:
  TPersistent() = default;
  TPersistent(const TPersistent&) = default;
  TPersistent& operator=(const TPersistent&) = default;
  // The copy hook; a class that cannot copy into ADest leaves it to this one, which raises
  // EConvertError "Cannot assign a %s to a %s" with the two class names (source first).
  virtual void CopyFieldsTo(TPersistent& ADest) const;
};

class TComponent : public TPersistent {
 public:
  explicit TComponent(TComponent* AOwner = nullptr) : owner_(AOwner) {}
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return owner_; }
  std::string Name;
  std::int32_t Tag = 0;

  // Asks to be told (RemovalNotice) when AComponent is destroyed. Asking twice is asking once.
  void FreeNotification(TComponent* AComponent);
  // Withdraws that request.
  void RemoveFreeNotification(TComponent* AComponent);

 protected:
  // Called while AComponent is being destroyed, for every component that asked to be told of it;
  // the override clears its references to AComponent.
  virtual void RemovalNotice(TComponent& AComponent) { (void)AComponent; }

 private:
  TComponent* owner_ = nullptr;
  std::vector<TComponent*> listeners_;  // components to tell when this one goes
  std::vector<TComponent*> watched_;    // components this one asked to hear about
};
