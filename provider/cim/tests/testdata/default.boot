== CIM_BootConfigSetting
[BootConfigSetting:2#0#0]
  InstanceID = BootConfigSetting:2#0#0
  ElementName = BootConfigSetting:2#0#0
  Caption = Kestrun Barvind 1Gb 2-port Adapter
  Description = Kestrun Barvind 1Gb 2-port Adapter
[BootConfigSetting:2#0#1]
  InstanceID = BootConfigSetting:2#0#1
  ElementName = BootConfigSetting:2#0#1
  Caption = Kestrun Barvind 1Gb 2-port Adapter
  Description = Kestrun Barvind 1Gb 2-port Adapter
[BootConfigSetting:3#0#0]
  InstanceID = BootConfigSetting:3#0#0
  ElementName = BootConfigSetting:3#0#0
  Caption = Kestrun Barvind 1Gb 2-port iSCSI Adapter
  Description = Kestrun Barvind 1Gb 2-port iSCSI Adapter
[BootConfigSetting:3#0#1]
  InstanceID = BootConfigSetting:3#0#1
  ElementName = BootConfigSetting:3#0#1
  Caption = Kestrun Barvind 1Gb 2-port iSCSI Adapter
  Description = Kestrun Barvind 1Gb 2-port iSCSI Adapter
[BootConfigSetting:3:0:0:vyx2i]
  InstanceID = BootConfigSetting:3:0:0:vyx2i
  ElementName = BootConfigSetting:3:0:0:vyx2i
  Caption = Kestrun Barvind 1Gb 2-port iSCSI Adapter
  Description = Kestrun Barvind 1Gb 2-port iSCSI Adapter
[BootConfigSetting:3:0:1:vyx2i]
  InstanceID = BootConfigSetting:3:0:1:vyx2i
  ElementName = BootConfigSetting:3:0:1:vyx2i
  Caption = Kestrun Barvind 1Gb 2-port iSCSI Adapter
  Description = Kestrun Barvind 1Gb 2-port iSCSI Adapter
[BootConfigSetting:5#0#0]
  InstanceID = BootConfigSetting:5#0#0
  ElementName = BootConfigSetting:5#0#0
  Caption = Kestrun Holdix HJ7420 Dual Port Converged Network Adapter
  Description = Kestrun Holdix HJ7420 Dual Port Converged Network Adapter
[BootConfigSetting:5#0#1]
  InstanceID = BootConfigSetting:5#0#1
  ElementName = BootConfigSetting:5#0#1
  Caption = Kestrun Holdix HJ7420 Dual Port Converged Network Adapter
  Description = Kestrun Holdix HJ7420 Dual Port Converged Network Adapter
[BootConfigSetting:5:0:0:vyx2fc_eth4]
  InstanceID = BootConfigSetting:5:0:0:vyx2fc_eth4
  ElementName = BootConfigSetting:5:0:0:vyx2fc_eth4
  Caption = Kestrun Holdix HJ7420 Dual Port Converged Network Adapter
  Description = Kestrun Holdix HJ7420 Dual Port Converged Network Adapter
[BootConfigSetting:5:0:0:vyx2i_eth4]
  InstanceID = BootConfigSetting:5:0:0:vyx2i_eth4
  ElementName = BootConfigSetting:5:0:0:vyx2i_eth4
  Caption = Kestrun Holdix HJ7420 Dual Port Converged Network Adapter
  Description = Kestrun Holdix HJ7420 Dual Port Converged Network Adapter
[BootConfigSetting:5:0:1:vyx2fc_eth5]
  InstanceID = BootConfigSetting:5:0:1:vyx2fc_eth5
  ElementName = BootConfigSetting:5:0:1:vyx2fc_eth5
  Caption = Kestrun Holdix HJ7420 Dual Port Converged Network Adapter
  Description = Kestrun Holdix HJ7420 Dual Port Converged Network Adapter
[BootConfigSetting:5:0:1:vyx2i_eth5]
  InstanceID = BootConfigSetting:5:0:1:vyx2i_eth5
  ElementName = BootConfigSetting:5:0:1:vyx2i_eth5
  Caption = Kestrun Holdix HJ7420 Dual Port Converged Network Adapter
  Description = Kestrun Holdix HJ7420 Dual Port Converged Network Adapter
== QARN_FCoEBootSettingData
[FCOEBootSettingData:5:0:0:vyx2fc_eth4]
  InstanceID = FCOEBootSettingData:5:0:0:vyx2fc_eth4
  ElementName = FCOEBootSettingData:5:0:0:vyx2fc_eth4
  Name = FCOEBootSettingData:5:0:0:vyx2fc_eth4
  Caption = Kestrun Holdix HJ7420 Dual Port Converged Network Adapter
  Description = Kestrun Holdix HJ7420 Dual Port Converged Network Adapter
  FIPVLANDiscovery = true
  TargetAsFirstHDD = false
  HBAMode = false
  BootToFCoETarget = 1
  LinkUpDelay = 5
  LUNBusyRetryCount = 3
  FabricDiscoveryTimeout = 6
  AuthenticationMode = 1
  ChapID = qvu-fcoe-boot
  ReversedChapID = qvu-fcoe-target
  FIPPriority = 3
  FIPVLAN = 1002
  WWNN = [16,0,2,167,195,90,49,18]
  WWPN = [32,0,2,167,195,90,49,18]
  SymbolicPortName = vyx2fc v2.3.10 over eth4
  SecondaryDevice = 5:0:1:vyx2fc_eth5
[FCOEBootSettingData:5:0:1:vyx2fc_eth5]
  InstanceID = FCOEBootSettingData:5:0:1:vyx2fc_eth5
  ElementName = FCOEBootSettingData:5:0:1:vyx2fc_eth5
  Name = FCOEBootSettingData:5:0:1:vyx2fc_eth5
  Caption = Kestrun Holdix HJ7420 Dual Port Converged Network Adapter
  Description = Kestrun Holdix HJ7420 Dual Port Converged Network Adapter
  FIPVLANDiscovery = true
  TargetAsFirstHDD = false
  HBAMode = false
  BootToFCoETarget = 1
  LinkUpDelay = 5
  LUNBusyRetryCount = 3
  FabricDiscoveryTimeout = 6
  AuthenticationMode = 1
  ChapID = qvu-fcoe-boot
  ReversedChapID = qvu-fcoe-target
  FIPPriority = 3
  FIPVLAN = 1002
  WWNN = [16,0,2,167,195,90,49,18]
  WWPN = [32,0,2,167,195,90,49,18]
  SymbolicPortName = vyx2fc v2.3.10 over eth4
== QARN_FCoEBootSourceSetting
[FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_0]
  InstanceID = FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_0
  ElementName = FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_0
  Name = FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_0
  Caption = Kestrun Holdix HJ7420 Dual Port Converged Network Adapter
  Description = Kestrun Holdix HJ7420 Dual Port Converged Network Adapter
  Enabled = true
  WWPN = [80,42,125,32,59,160,18,52]
  LUN = 1
  StructuredBootString = QARN:FCoE_5:0:0:vyx2fc_eth4:Target0
[FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_1]
  InstanceID = FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_1
  ElementName = FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_1
  Name = FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_1
  Caption = Kestrun Holdix HJ7420 Dual Port Converged Network Adapter
  Description = Kestrun Holdix HJ7420 Dual Port Converged Network Adapter
  Enabled = true
  WWPN = [80,42,125,32,59,160,86,1]
  LUN = 1
  StructuredBootString = QARN:FCoE_5:0:0:vyx2fc_eth4:Target1
[FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_2]
  InstanceID = FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_2
  ElementName = FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_2
  Name = FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_2
  Caption = Kestrun Holdix HJ7420 Dual Port Converged Network Adapter
  Description = Kestrun Holdix HJ7420 Dual Port Converged Network Adapter
  Enabled = true
  WWPN = [80,42,125,32,59,160,86,2]
  LUN = 2
  StructuredBootString = QARN:FCoE_5:0:0:vyx2fc_eth4:Target2
[FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_3]
  InstanceID = FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_3
  ElementName = FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_3
  Name = FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_3
  Caption = Kestrun Holdix HJ7420 Dual Port Converged Network Adapter
  Description = Kestrun Holdix HJ7420 Dual Port Converged Network Adapter
  Enabled = true
  WWPN = [80,42,125,32,59,160,86,3]
  LUN = 3
  StructuredBootString = QARN:FCoE_5:0:0:vyx2fc_eth4:Target3
[FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_4]
  InstanceID = FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_4
  ElementName = FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_4
  Name = FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_4
  Caption = Kestrun Holdix HJ7420 Dual Port Converged Network Adapter
  Description = Kestrun Holdix HJ7420 Dual Port Converged Network Adapter
  Enabled = false
  WWPN = [0,0,0,0,0,0,0,0]
  LUN = 0
  StructuredBootString = QARN:FCoE_5:0:0:vyx2fc_eth4:Target4
[FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_5]
  InstanceID = FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_5
  ElementName = FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_5
  Name = FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_5
  Caption = Kestrun Holdix HJ7420 Dual Port Converged Network Adapter
  Description = Kestrun Holdix HJ7420 Dual Port Converged Network Adapter
  Enabled = false
  WWPN = [80,42,125,32,59,160,86,5]
  LUN = 5
  StructuredBootString = QARN:FCoE_5:0:0:vyx2fc_eth4:Target5
[FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_6]
  InstanceID = FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_6
  ElementName = FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_6
  Name = FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_6
  Caption = Kestrun Holdix HJ7420 Dual Port Converged Network Adapter
  Description = Kestrun Holdix HJ7420 Dual Port Converged Network Adapter
  Enabled = false
  WWPN = [0,0,0,0,0,0,0,0]
  LUN = 0
  StructuredBootString = QARN:FCoE_5:0:0:vyx2fc_eth4:Target6
[FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_7]
  InstanceID = FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_7
  ElementName = FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_7
  Name = FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_7
  Caption = Kestrun Holdix HJ7420 Dual Port Converged Network Adapter
  Description = Kestrun Holdix HJ7420 Dual Port Converged Network Adapter
  Enabled = false
  WWPN = [0,0,0,0,0,0,0,0]
  LUN = 0
  StructuredBootString = QARN:FCoE_5:0:0:vyx2fc_eth4:Target7
[FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_0]
  InstanceID = FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_0
  ElementName = FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_0
  Name = FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_0
  Caption = Kestrun Holdix HJ7420 Dual Port Converged Network Adapter
  Description = Kestrun Holdix HJ7420 Dual Port Converged Network Adapter
  Enabled = true
  WWPN = [80,42,125,32,59,160,18,52]
  LUN = 1
  StructuredBootString = QARN:FCoE_5:0:1:vyx2fc_eth5:Target0
[FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_1]
  InstanceID = FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_1
  ElementName = FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_1
  Name = FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_1
  Caption = Kestrun Holdix HJ7420 Dual Port Converged Network Adapter
  Description = Kestrun Holdix HJ7420 Dual Port Converged Network Adapter
  Enabled = true
  WWPN = [80,42,125,32,59,160,86,1]
  LUN = 1
  StructuredBootString = QARN:FCoE_5:0:1:vyx2fc_eth5:Target1
[FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_2]
  InstanceID = FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_2
  ElementName = FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_2
  Name = FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_2
  Caption = Kestrun Holdix HJ7420 Dual Port Converged Network Adapter
  Description = Kestrun Holdix HJ7420 Dual Port Converged Network Adapter
  Enabled = true
  WWPN = [80,42,125,32,59,160,86,2]
  LUN = 2
  StructuredBootString = QARN:FCoE_5:0:1:vyx2fc_eth5:Target2
[FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_3]
  InstanceID = FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_3
  ElementName = FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_3
  Name = FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_3
  Caption = Kestrun Holdix HJ7420 Dual Port Converged Network Adapter
  Description = Kestrun Holdix HJ7420 Dual Port Converged Network Adapter
  Enabled = true
  WWPN = [80,42,125,32,59,160,86,3]
  LUN = 3
  StructuredBootString = QARN:FCoE_5:0:1:vyx2fc_eth5:Target3
[FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_4]
  InstanceID = FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_4
  ElementName = FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_4
  Name = FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_4
  Caption = Kestrun Holdix HJ7420 Dual Port Converged Network Adapter
  Description = Kestrun Holdix HJ7420 Dual Port Converged Network Adapter
  Enabled = false
  WWPN = [0,0,0,0,0,0,0,0]
  LUN = 0
  StructuredBootString = QARN:FCoE_5:0:1:vyx2fc_eth5:Target4
[FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_5]
  InstanceID = FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_5
  ElementName = FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_5
  Name = FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_5
  Caption = Kestrun Holdix HJ7420 Dual Port Converged Network Adapter
  Description = Kestrun Holdix HJ7420 Dual Port Converged Network Adapter
  Enabled = false
  WWPN = [80,42,125,32,59,160,86,5]
  LUN = 5
  StructuredBootString = QARN:FCoE_5:0:1:vyx2fc_eth5:Target5
[FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_6]
  InstanceID = FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_6
  ElementName = FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_6
  Name = FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_6
  Caption = Kestrun Holdix HJ7420 Dual Port Converged Network Adapter
  Description = Kestrun Holdix HJ7420 Dual Port Converged Network Adapter
  Enabled = false
  WWPN = [0,0,0,0,0,0,0,0]
  LUN = 0
  StructuredBootString = QARN:FCoE_5:0:1:vyx2fc_eth5:Target6
[FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_7]
  InstanceID = FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_7
  ElementName = FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_7
  Name = FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_7
  Caption = Kestrun Holdix HJ7420 Dual Port Converged Network Adapter
  Description = Kestrun Holdix HJ7420 Dual Port Converged Network Adapter
  Enabled = false
  WWPN = [0,0,0,0,0,0,0,0]
  LUN = 0
  StructuredBootString = QARN:FCoE_5:0:1:vyx2fc_eth5:Target7
== QARN_iSCSIBootSettingData
[ISCSIBootSettingData:3:0:0:vyx2i]
  InstanceID = ISCSIBootSettingData:3:0:0:vyx2i
  ElementName = ISCSIBootSettingData:3:0:0:vyx2i
  Name = ISCSIBootSettingData:3:0:0:vyx2i
  Caption = Kestrun Barvind 1Gb 2-port iSCSI Adapter
  Description = Kestrun Barvind 1Gb 2-port iSCSI Adapter
  ChapAuthentication = false
  UseDHCPForInitiator = false
  UseDHCPForTargetInfo = false
  BootToIscsiTarget = true
  UseTCPTimestamp = false
  TargetAsFirstHDD = true
  HBAMode = false
  DHCPVendorID = KestrunBoot
  LinkUpDelay = 5
  LUNBusyRetryCount = 3
  IPMode = 1
  IPAddress = 192.168.50.31
  IPSubnetMask = 255.255.255.0
  IPGateway = 192.168.50.1
  IPDNS1 = 192.168.50.2
  IPDNS2 = 0.0.0.0
  InitiatorName = iqn.1994-05.com.redhat:qvu-sim-01
  ChapID = 
[ISCSIBootSettingData:3:0:1:vyx2i]
  InstanceID = ISCSIBootSettingData:3:0:1:vyx2i
  ElementName = ISCSIBootSettingData:3:0:1:vyx2i
  Name = ISCSIBootSettingData:3:0:1:vyx2i
  Caption = Kestrun Barvind 1Gb 2-port iSCSI Adapter
  Description = Kestrun Barvind 1Gb 2-port iSCSI Adapter
  ChapAuthentication = false
  UseDHCPForInitiator = false
  UseDHCPForTargetInfo = false
  BootToIscsiTarget = true
  UseTCPTimestamp = false
  TargetAsFirstHDD = true
  HBAMode = false
  DHCPVendorID = KestrunBoot
  LinkUpDelay = 5
  LUNBusyRetryCount = 3
  IPMode = 1
  IPAddress = 192.168.50.31
  IPSubnetMask = 255.255.255.0
  IPGateway = 192.168.50.1
  IPDNS1 = 192.168.50.2
  IPDNS2 = 0.0.0.0
  InitiatorName = iqn.1994-05.com.redhat:qvu-sim-01
  ChapID = 
[ISCSIBootSettingData:5:0:0:vyx2i_eth4]
  InstanceID = ISCSIBootSettingData:5:0:0:vyx2i_eth4
  ElementName = ISCSIBootSettingData:5:0:0:vyx2i_eth4
  Name = ISCSIBootSettingData:5:0:0:vyx2i_eth4
  Caption = Kestrun Holdix HJ7420 Dual Port Converged Network Adapter
  Description = Kestrun Holdix HJ7420 Dual Port Converged Network Adapter
  ChapAuthentication = true
  UseDHCPForInitiator = false
  UseDHCPForTargetInfo = false
  BootToIscsiTarget = true
  UseTCPTimestamp = true
  TargetAsFirstHDD = true
  HBAMode = true
  DHCPVendorID = KestrunBoot10G
  LinkUpDelay = 2
  LUNBusyRetryCount = 0
  IPMode = 2
  IPAddress = fd00:50::41
  IPSubnetMask = ffff:ffff:ffff:ffff::
  IPGateway = fd00:50::1
  IPDNS1 = fd00:50::2
  IPDNS2 = fd00:50::a:3
  InitiatorName = iqn.1994-05.com.redhat:qvu-sim-01
  ChapID = qvu-boot
  SecondaryDevice = 5:0:1:vyx2i_eth5
  SecondaryUseIndependentTargetPortal = true
  SecondaryUseIndependentTargetName = false
[ISCSIBootSettingData:5:0:1:vyx2i_eth5]
  InstanceID = ISCSIBootSettingData:5:0:1:vyx2i_eth5
  ElementName = ISCSIBootSettingData:5:0:1:vyx2i_eth5
  Name = ISCSIBootSettingData:5:0:1:vyx2i_eth5
  Caption = Kestrun Holdix HJ7420 Dual Port Converged Network Adapter
  Description = Kestrun Holdix HJ7420 Dual Port Converged Network Adapter
  ChapAuthentication = false
  UseDHCPForInitiator = false
  UseDHCPForTargetInfo = false
  BootToIscsiTarget = true
  UseTCPTimestamp = false
  TargetAsFirstHDD = true
  HBAMode = true
  DHCPVendorID = KestrunBoot10G
  LinkUpDelay = 4
  LUNBusyRetryCount = 2
  IPMode = 0
  IPAddress = 192.168.50.45
  IPSubnetMask = 255.255.255.0
  IPGateway = 192.168.50.1
  IPDNS1 = 192.168.50.2
  IPDNS2 = 0.0.0.0
  InitiatorName = iqn.1994-05.com.redhat:qvu-sim-01
  ChapID = 
== QARN_iSCSIBootSourceSetting
[ISCSIBootSourceSetting:3:0:0:vyx2i_0]
  InstanceID = ISCSIBootSourceSetting:3:0:0:vyx2i_0
  ElementName = ISCSIBootSourceSetting:3:0:0:vyx2i_0
  Name = iqn.2001-05.com.example:storage.array1
  Caption = Kestrun Barvind 1Gb 2-port iSCSI Adapter
  Description = Kestrun Barvind 1Gb 2-port iSCSI Adapter
  Enabled = true
  Address = 192.168.50.10
  TCPPort = 3260
  LUN = 0
  ChapID = 
  StructuredBootString = QARN:iSCSI_3:0:0:vyx2i:Target0
[ISCSIBootSourceSetting:3:0:0:vyx2i_1]
  InstanceID = ISCSIBootSourceSetting:3:0:0:vyx2i_1
  ElementName = ISCSIBootSourceSetting:3:0:0:vyx2i_1
  Name = 
  Caption = Kestrun Barvind 1Gb 2-port iSCSI Adapter
  Description = Kestrun Barvind 1Gb 2-port iSCSI Adapter
  Enabled = false
  Address = 
  TCPPort = 0
  LUN = 0
  ChapID = 
  StructuredBootString = QARN:iSCSI_3:0:0:vyx2i:Target1
[ISCSIBootSourceSetting:3:0:1:vyx2i_0]
  InstanceID = ISCSIBootSourceSetting:3:0:1:vyx2i_0
  ElementName = ISCSIBootSourceSetting:3:0:1:vyx2i_0
  Name = iqn.2001-05.com.example:storage.array1
  Caption = Kestrun Barvind 1Gb 2-port iSCSI Adapter
  Description = Kestrun Barvind 1Gb 2-port iSCSI Adapter
  Enabled = true
  Address = 192.168.50.10
  TCPPort = 3260
  LUN = 0
  ChapID = 
  StructuredBootString = QARN:iSCSI_3:0:1:vyx2i:Target0
[ISCSIBootSourceSetting:3:0:1:vyx2i_1]
  InstanceID = ISCSIBootSourceSetting:3:0:1:vyx2i_1
  ElementName = ISCSIBootSourceSetting:3:0:1:vyx2i_1
  Name = 
  Caption = Kestrun Barvind 1Gb 2-port iSCSI Adapter
  Description = Kestrun Barvind 1Gb 2-port iSCSI Adapter
  Enabled = false
  Address = 
  TCPPort = 0
  LUN = 0
  ChapID = 
  StructuredBootString = QARN:iSCSI_3:0:1:vyx2i:Target1
[ISCSIBootSourceSetting:5:0:0:vyx2i_eth4_0]
  InstanceID = ISCSIBootSourceSetting:5:0:0:vyx2i_eth4_0
  ElementName = ISCSIBootSourceSetting:5:0:0:vyx2i_eth4_0
  Name = iqn.2001-05.com.example:storage.array2
  Caption = Kestrun Holdix HJ7420 Dual Port Converged Network Adapter
  Description = Kestrun Holdix HJ7420 Dual Port Converged Network Adapter
  Enabled = true
  Address = fd00:50::10
  TCPPort = 3260
  LUN = 0
  ChapID = qvu-boot
  StructuredBootString = QARN:iSCSI_5:0:0:vyx2i_eth4:Target0
[ISCSIBootSourceSetting:5:0:0:vyx2i_eth4_1]
  InstanceID = ISCSIBootSourceSetting:5:0:0:vyx2i_eth4_1
  ElementName = ISCSIBootSourceSetting:5:0:0:vyx2i_eth4_1
  Name = iqn.2001-05.com.example:storage.array3
  Caption = Kestrun Holdix HJ7420 Dual Port Converged Network Adapter
  Description = Kestrun Holdix HJ7420 Dual Port Converged Network Adapter
  Enabled = true
  Address = fd00:50::11
  TCPPort = 3261
  LUN = 1
  ChapID = qvu-boot-2
  StructuredBootString = QARN:iSCSI_5:0:0:vyx2i_eth4:Target1
[ISCSIBootSourceSetting:5:0:1:vyx2i_eth5_0]
  InstanceID = ISCSIBootSourceSetting:5:0:1:vyx2i_eth5_0
  ElementName = ISCSIBootSourceSetting:5:0:1:vyx2i_eth5_0
  Name = iqn.2001-05.com.example:storage.array1
  Caption = Kestrun Holdix HJ7420 Dual Port Converged Network Adapter
  Description = Kestrun Holdix HJ7420 Dual Port Converged Network Adapter
  Enabled = true
  Address = 192.168.50.10
  TCPPort = 3260
  LUN = 0
  ChapID = 
  StructuredBootString = QARN:iSCSI_5:0:1:vyx2i_eth5:Target0
[ISCSIBootSourceSetting:5:0:1:vyx2i_eth5_1]
  InstanceID = ISCSIBootSourceSetting:5:0:1:vyx2i_eth5_1
  ElementName = ISCSIBootSourceSetting:5:0:1:vyx2i_eth5_1
  Name = 
  Caption = Kestrun Holdix HJ7420 Dual Port Converged Network Adapter
  Description = Kestrun Holdix HJ7420 Dual Port Converged Network Adapter
  Enabled = false
  Address = 
  TCPPort = 0
  LUN = 0
  ChapID = 
  StructuredBootString = QARN:iSCSI_5:0:1:vyx2i_eth5:Target1
== QARN_XRBBootSourceSetting
[XRBBootSourceSetting:2#0#0]
  InstanceID = XRBBootSourceSetting:2#0#0
  ElementName = XRBBootSourceSetting:2#0#0
  Name = XRBBootSourceSetting:2#0#0
  Caption = Kestrun Barvind 1Gb 2-port Adapter
  Description = Kestrun Barvind 1Gb 2-port Adapter
  OptionROM = true
  BootProtocol = 0
  BootStrapType = 0
  BannerEnabled = true
  BannerTimeout = 5
  HotKey = 0
  LinkSpeed = 0
  PrebootWakeOnLAN = false
  VLANMode = false
  VLANID = 0
  BootRetryCount = 0
  StructuredBootString = QARN:XRB_2#0#0
[XRBBootSourceSetting:2#0#1]
  InstanceID = XRBBootSourceSetting:2#0#1
  ElementName = XRBBootSourceSetting:2#0#1
  Name = XRBBootSourceSetting:2#0#1
  Caption = Kestrun Barvind 1Gb 2-port Adapter
  Description = Kestrun Barvind 1Gb 2-port Adapter
  OptionROM = true
  BootProtocol = 0
  BootStrapType = 0
  BannerEnabled = true
  BannerTimeout = 5
  HotKey = 0
  LinkSpeed = 0
  PrebootWakeOnLAN = false
  VLANMode = false
  VLANID = 0
  BootRetryCount = 0
  StructuredBootString = QARN:XRB_2#0#1
[XRBBootSourceSetting:3#0#0]
  InstanceID = XRBBootSourceSetting:3#0#0
  ElementName = XRBBootSourceSetting:3#0#0
  Name = XRBBootSourceSetting:3#0#0
  Caption = Kestrun Barvind 1Gb 2-port iSCSI Adapter
  Description = Kestrun Barvind 1Gb 2-port iSCSI Adapter
  OptionROM = true
  BootProtocol = 0
  BootStrapType = 0
  BannerEnabled = true
  BannerTimeout = 5
  HotKey = 0
  LinkSpeed = 0
  PrebootWakeOnLAN = false
  VLANMode = false
  VLANID = 0
  BootRetryCount = 0
  StructuredBootString = QARN:XRB_3#0#0
[XRBBootSourceSetting:3#0#1]
  InstanceID = XRBBootSourceSetting:3#0#1
  ElementName = XRBBootSourceSetting:3#0#1
  Name = XRBBootSourceSetting:3#0#1
  Caption = Kestrun Barvind 1Gb 2-port iSCSI Adapter
  Description = Kestrun Barvind 1Gb 2-port iSCSI Adapter
  OptionROM = true
  BootProtocol = 0
  BootStrapType = 0
  BannerEnabled = true
  BannerTimeout = 5
  HotKey = 0
  LinkSpeed = 0
  PrebootWakeOnLAN = false
  VLANMode = false
  VLANID = 0
  BootRetryCount = 0
  StructuredBootString = QARN:XRB_3#0#1
[XRBBootSourceSetting:5#0#0]
  InstanceID = XRBBootSourceSetting:5#0#0
  ElementName = XRBBootSourceSetting:5#0#0
  Name = XRBBootSourceSetting:5#0#0
  Caption = Kestrun Holdix HJ7420 Dual Port Converged Network Adapter
  Description = Kestrun Holdix HJ7420 Dual Port Converged Network Adapter
  OptionROM = true
  BootProtocol = 0
  BootStrapType = 0
  BannerEnabled = true
  BannerTimeout = 5
  HotKey = 0
  LinkSpeed = 0
  PrebootWakeOnLAN = false
  VLANMode = false
  VLANID = 0
  BootRetryCount = 0
  StructuredBootString = QARN:XRB_5#0#0
[XRBBootSourceSetting:5#0#1]
  InstanceID = XRBBootSourceSetting:5#0#1
  ElementName = XRBBootSourceSetting:5#0#1
  Name = XRBBootSourceSetting:5#0#1
  Caption = Kestrun Holdix HJ7420 Dual Port Converged Network Adapter
  Description = Kestrun Holdix HJ7420 Dual Port Converged Network Adapter
  OptionROM = true
  BootProtocol = 0
  BootStrapType = 0
  BannerEnabled = true
  BannerTimeout = 5
  HotKey = 0
  LinkSpeed = 0
  PrebootWakeOnLAN = false
  VLANMode = false
  VLANID = 0
  BootRetryCount = 0
  StructuredBootString = QARN:XRB_5#0#1
== CIM_ConcreteComponent
[GroupComponent[CIM_BootConfigSetting BootConfigSetting:3:0:0:vyx2i], PartComponent[QARN_iSCSIBootSettingData ISCSIBootSettingData:3:0:0:vyx2i]]
  GroupComponent = CIM_BootConfigSetting.InstanceID="BootConfigSetting:3:0:0:vyx2i"
  PartComponent = QARN_iSCSIBootSettingData.InstanceID="ISCSIBootSettingData:3:0:0:vyx2i"
[GroupComponent[CIM_BootConfigSetting BootConfigSetting:3:0:1:vyx2i], PartComponent[QARN_iSCSIBootSettingData ISCSIBootSettingData:3:0:1:vyx2i]]
  GroupComponent = CIM_BootConfigSetting.InstanceID="BootConfigSetting:3:0:1:vyx2i"
  PartComponent = QARN_iSCSIBootSettingData.InstanceID="ISCSIBootSettingData:3:0:1:vyx2i"
[GroupComponent[CIM_BootConfigSetting BootConfigSetting:5:0:0:vyx2fc_eth4], PartComponent[QARN_FCoEBootSettingData FCOEBootSettingData:5:0:0:vyx2fc_eth4]]
  GroupComponent = CIM_BootConfigSetting.InstanceID="BootConfigSetting:5:0:0:vyx2fc_eth4"
  PartComponent = QARN_FCoEBootSettingData.InstanceID="FCOEBootSettingData:5:0:0:vyx2fc_eth4"
[GroupComponent[CIM_BootConfigSetting BootConfigSetting:5:0:0:vyx2i_eth4], PartComponent[QARN_iSCSIBootSettingData ISCSIBootSettingData:5:0:0:vyx2i_eth4]]
  GroupComponent = CIM_BootConfigSetting.InstanceID="BootConfigSetting:5:0:0:vyx2i_eth4"
  PartComponent = QARN_iSCSIBootSettingData.InstanceID="ISCSIBootSettingData:5:0:0:vyx2i_eth4"
[GroupComponent[CIM_BootConfigSetting BootConfigSetting:5:0:1:vyx2fc_eth5], PartComponent[QARN_FCoEBootSettingData FCOEBootSettingData:5:0:1:vyx2fc_eth5]]
  GroupComponent = CIM_BootConfigSetting.InstanceID="BootConfigSetting:5:0:1:vyx2fc_eth5"
  PartComponent = QARN_FCoEBootSettingData.InstanceID="FCOEBootSettingData:5:0:1:vyx2fc_eth5"
[GroupComponent[CIM_BootConfigSetting BootConfigSetting:5:0:1:vyx2i_eth5], PartComponent[QARN_iSCSIBootSettingData ISCSIBootSettingData:5:0:1:vyx2i_eth5]]
  GroupComponent = CIM_BootConfigSetting.InstanceID="BootConfigSetting:5:0:1:vyx2i_eth5"
  PartComponent = QARN_iSCSIBootSettingData.InstanceID="ISCSIBootSettingData:5:0:1:vyx2i_eth5"
[GroupComponent[QARN_FCoEBootSourceSetting FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_0], PartComponent[QARN_FCoEBootSettingData FCOEBootSettingData:5:0:0:vyx2fc_eth4]]
  GroupComponent = QARN_FCoEBootSourceSetting.InstanceID="FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_0"
  PartComponent = QARN_FCoEBootSettingData.InstanceID="FCOEBootSettingData:5:0:0:vyx2fc_eth4"
[GroupComponent[QARN_FCoEBootSourceSetting FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_1], PartComponent[QARN_FCoEBootSettingData FCOEBootSettingData:5:0:0:vyx2fc_eth4]]
  GroupComponent = QARN_FCoEBootSourceSetting.InstanceID="FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_1"
  PartComponent = QARN_FCoEBootSettingData.InstanceID="FCOEBootSettingData:5:0:0:vyx2fc_eth4"
[GroupComponent[QARN_FCoEBootSourceSetting FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_2], PartComponent[QARN_FCoEBootSettingData FCOEBootSettingData:5:0:0:vyx2fc_eth4]]
  GroupComponent = QARN_FCoEBootSourceSetting.InstanceID="FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_2"
  PartComponent = QARN_FCoEBootSettingData.InstanceID="FCOEBootSettingData:5:0:0:vyx2fc_eth4"
[GroupComponent[QARN_FCoEBootSourceSetting FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_3], PartComponent[QARN_FCoEBootSettingData FCOEBootSettingData:5:0:0:vyx2fc_eth4]]
  GroupComponent = QARN_FCoEBootSourceSetting.InstanceID="FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_3"
  PartComponent = QARN_FCoEBootSettingData.InstanceID="FCOEBootSettingData:5:0:0:vyx2fc_eth4"
[GroupComponent[QARN_FCoEBootSourceSetting FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_4], PartComponent[QARN_FCoEBootSettingData FCOEBootSettingData:5:0:0:vyx2fc_eth4]]
  GroupComponent = QARN_FCoEBootSourceSetting.InstanceID="FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_4"
  PartComponent = QARN_FCoEBootSettingData.InstanceID="FCOEBootSettingData:5:0:0:vyx2fc_eth4"
[GroupComponent[QARN_FCoEBootSourceSetting FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_5], PartComponent[QARN_FCoEBootSettingData FCOEBootSettingData:5:0:0:vyx2fc_eth4]]
  GroupComponent = QARN_FCoEBootSourceSetting.InstanceID="FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_5"
  PartComponent = QARN_FCoEBootSettingData.InstanceID="FCOEBootSettingData:5:0:0:vyx2fc_eth4"
[GroupComponent[QARN_FCoEBootSourceSetting FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_6], PartComponent[QARN_FCoEBootSettingData FCOEBootSettingData:5:0:0:vyx2fc_eth4]]
  GroupComponent = QARN_FCoEBootSourceSetting.InstanceID="FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_6"
  PartComponent = QARN_FCoEBootSettingData.InstanceID="FCOEBootSettingData:5:0:0:vyx2fc_eth4"
[GroupComponent[QARN_FCoEBootSourceSetting FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_7], PartComponent[QARN_FCoEBootSettingData FCOEBootSettingData:5:0:0:vyx2fc_eth4]]
  GroupComponent = QARN_FCoEBootSourceSetting.InstanceID="FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_7"
  PartComponent = QARN_FCoEBootSettingData.InstanceID="FCOEBootSettingData:5:0:0:vyx2fc_eth4"
[GroupComponent[QARN_FCoEBootSourceSetting FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_0], PartComponent[QARN_FCoEBootSettingData FCOEBootSettingData:5:0:1:vyx2fc_eth5]]
  GroupComponent = QARN_FCoEBootSourceSetting.InstanceID="FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_0"
  PartComponent = QARN_FCoEBootSettingData.InstanceID="FCOEBootSettingData:5:0:1:vyx2fc_eth5"
[GroupComponent[QARN_FCoEBootSourceSetting FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_1], PartComponent[QARN_FCoEBootSettingData FCOEBootSettingData:5:0:1:vyx2fc_eth5]]
  GroupComponent = QARN_FCoEBootSourceSetting.InstanceID="FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_1"
  PartComponent = QARN_FCoEBootSettingData.InstanceID="FCOEBootSettingData:5:0:1:vyx2fc_eth5"
[GroupComponent[QARN_FCoEBootSourceSetting FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_2], PartComponent[QARN_FCoEBootSettingData FCOEBootSettingData:5:0:1:vyx2fc_eth5]]
  GroupComponent = QARN_FCoEBootSourceSetting.InstanceID="FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_2"
  PartComponent = QARN_FCoEBootSettingData.InstanceID="FCOEBootSettingData:5:0:1:vyx2fc_eth5"
[GroupComponent[QARN_FCoEBootSourceSetting FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_3], PartComponent[QARN_FCoEBootSettingData FCOEBootSettingData:5:0:1:vyx2fc_eth5]]
  GroupComponent = QARN_FCoEBootSourceSetting.InstanceID="FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_3"
  PartComponent = QARN_FCoEBootSettingData.InstanceID="FCOEBootSettingData:5:0:1:vyx2fc_eth5"
[GroupComponent[QARN_FCoEBootSourceSetting FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_4], PartComponent[QARN_FCoEBootSettingData FCOEBootSettingData:5:0:1:vyx2fc_eth5]]
  GroupComponent = QARN_FCoEBootSourceSetting.InstanceID="FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_4"
  PartComponent = QARN_FCoEBootSettingData.InstanceID="FCOEBootSettingData:5:0:1:vyx2fc_eth5"
[GroupComponent[QARN_FCoEBootSourceSetting FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_5], PartComponent[QARN_FCoEBootSettingData FCOEBootSettingData:5:0:1:vyx2fc_eth5]]
  GroupComponent = QARN_FCoEBootSourceSetting.InstanceID="FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_5"
  PartComponent = QARN_FCoEBootSettingData.InstanceID="FCOEBootSettingData:5:0:1:vyx2fc_eth5"
[GroupComponent[QARN_FCoEBootSourceSetting FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_6], PartComponent[QARN_FCoEBootSettingData FCOEBootSettingData:5:0:1:vyx2fc_eth5]]
  GroupComponent = QARN_FCoEBootSourceSetting.InstanceID="FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_6"
  PartComponent = QARN_FCoEBootSettingData.InstanceID="FCOEBootSettingData:5:0:1:vyx2fc_eth5"
[GroupComponent[QARN_FCoEBootSourceSetting FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_7], PartComponent[QARN_FCoEBootSettingData FCOEBootSettingData:5:0:1:vyx2fc_eth5]]
  GroupComponent = QARN_FCoEBootSourceSetting.InstanceID="FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_7"
  PartComponent = QARN_FCoEBootSettingData.InstanceID="FCOEBootSettingData:5:0:1:vyx2fc_eth5"
[GroupComponent[QARN_iSCSIBootSourceSetting ISCSIBootSourceSetting:3:0:0:vyx2i_0], PartComponent[QARN_iSCSIBootSettingData ISCSIBootSettingData:3:0:0:vyx2i]]
  GroupComponent = QARN_iSCSIBootSourceSetting.InstanceID="ISCSIBootSourceSetting:3:0:0:vyx2i_0"
  PartComponent = QARN_iSCSIBootSettingData.InstanceID="ISCSIBootSettingData:3:0:0:vyx2i"
[GroupComponent[QARN_iSCSIBootSourceSetting ISCSIBootSourceSetting:3:0:0:vyx2i_1], PartComponent[QARN_iSCSIBootSettingData ISCSIBootSettingData:3:0:0:vyx2i]]
  GroupComponent = QARN_iSCSIBootSourceSetting.InstanceID="ISCSIBootSourceSetting:3:0:0:vyx2i_1"
  PartComponent = QARN_iSCSIBootSettingData.InstanceID="ISCSIBootSettingData:3:0:0:vyx2i"
[GroupComponent[QARN_iSCSIBootSourceSetting ISCSIBootSourceSetting:3:0:1:vyx2i_0], PartComponent[QARN_iSCSIBootSettingData ISCSIBootSettingData:3:0:1:vyx2i]]
  GroupComponent = QARN_iSCSIBootSourceSetting.InstanceID="ISCSIBootSourceSetting:3:0:1:vyx2i_0"
  PartComponent = QARN_iSCSIBootSettingData.InstanceID="ISCSIBootSettingData:3:0:1:vyx2i"
[GroupComponent[QARN_iSCSIBootSourceSetting ISCSIBootSourceSetting:3:0:1:vyx2i_1], PartComponent[QARN_iSCSIBootSettingData ISCSIBootSettingData:3:0:1:vyx2i]]
  GroupComponent = QARN_iSCSIBootSourceSetting.InstanceID="ISCSIBootSourceSetting:3:0:1:vyx2i_1"
  PartComponent = QARN_iSCSIBootSettingData.InstanceID="ISCSIBootSettingData:3:0:1:vyx2i"
[GroupComponent[QARN_iSCSIBootSourceSetting ISCSIBootSourceSetting:5:0:0:vyx2i_eth4_0], PartComponent[QARN_iSCSIBootSettingData ISCSIBootSettingData:5:0:0:vyx2i_eth4]]
  GroupComponent = QARN_iSCSIBootSourceSetting.InstanceID="ISCSIBootSourceSetting:5:0:0:vyx2i_eth4_0"
  PartComponent = QARN_iSCSIBootSettingData.InstanceID="ISCSIBootSettingData:5:0:0:vyx2i_eth4"
[GroupComponent[QARN_iSCSIBootSourceSetting ISCSIBootSourceSetting:5:0:0:vyx2i_eth4_1], PartComponent[QARN_iSCSIBootSettingData ISCSIBootSettingData:5:0:0:vyx2i_eth4]]
  GroupComponent = QARN_iSCSIBootSourceSetting.InstanceID="ISCSIBootSourceSetting:5:0:0:vyx2i_eth4_1"
  PartComponent = QARN_iSCSIBootSettingData.InstanceID="ISCSIBootSettingData:5:0:0:vyx2i_eth4"
[GroupComponent[QARN_iSCSIBootSourceSetting ISCSIBootSourceSetting:5:0:1:vyx2i_eth5_0], PartComponent[QARN_iSCSIBootSettingData ISCSIBootSettingData:5:0:1:vyx2i_eth5]]
  GroupComponent = QARN_iSCSIBootSourceSetting.InstanceID="ISCSIBootSourceSetting:5:0:1:vyx2i_eth5_0"
  PartComponent = QARN_iSCSIBootSettingData.InstanceID="ISCSIBootSettingData:5:0:1:vyx2i_eth5"
[GroupComponent[QARN_iSCSIBootSourceSetting ISCSIBootSourceSetting:5:0:1:vyx2i_eth5_1], PartComponent[QARN_iSCSIBootSettingData ISCSIBootSettingData:5:0:1:vyx2i_eth5]]
  GroupComponent = QARN_iSCSIBootSourceSetting.InstanceID="ISCSIBootSourceSetting:5:0:1:vyx2i_eth5_1"
  PartComponent = QARN_iSCSIBootSettingData.InstanceID="ISCSIBootSettingData:5:0:1:vyx2i_eth5"
== QARN_LogicalIdentity
[SameElement[CIM_BootConfigSetting BootConfigSetting:2#0#0], SystemElement[QARN_XRBBootSourceSetting XRBBootSourceSetting:2#0#0]]
  SameElement = CIM_BootConfigSetting.InstanceID="BootConfigSetting:2#0#0"
  SystemElement = QARN_XRBBootSourceSetting.InstanceID="XRBBootSourceSetting:2#0#0"
[SameElement[CIM_BootConfigSetting BootConfigSetting:2#0#1], SystemElement[QARN_XRBBootSourceSetting XRBBootSourceSetting:2#0#1]]
  SameElement = CIM_BootConfigSetting.InstanceID="BootConfigSetting:2#0#1"
  SystemElement = QARN_XRBBootSourceSetting.InstanceID="XRBBootSourceSetting:2#0#1"
[SameElement[CIM_BootConfigSetting BootConfigSetting:3#0#0], SystemElement[QARN_XRBBootSourceSetting XRBBootSourceSetting:3#0#0]]
  SameElement = CIM_BootConfigSetting.InstanceID="BootConfigSetting:3#0#0"
  SystemElement = QARN_XRBBootSourceSetting.InstanceID="XRBBootSourceSetting:3#0#0"
[SameElement[CIM_BootConfigSetting BootConfigSetting:3#0#1], SystemElement[QARN_XRBBootSourceSetting XRBBootSourceSetting:3#0#1]]
  SameElement = CIM_BootConfigSetting.InstanceID="BootConfigSetting:3#0#1"
  SystemElement = QARN_XRBBootSourceSetting.InstanceID="XRBBootSourceSetting:3#0#1"
[SameElement[CIM_BootConfigSetting BootConfigSetting:3:0:0:vyx2i], SystemElement[QARN_iSCSIBootSourceSetting ISCSIBootSourceSetting:3:0:0:vyx2i_0]]
  SameElement = CIM_BootConfigSetting.InstanceID="BootConfigSetting:3:0:0:vyx2i"
  SystemElement = QARN_iSCSIBootSourceSetting.InstanceID="ISCSIBootSourceSetting:3:0:0:vyx2i_0"
[SameElement[CIM_BootConfigSetting BootConfigSetting:3:0:0:vyx2i], SystemElement[QARN_iSCSIBootSourceSetting ISCSIBootSourceSetting:3:0:0:vyx2i_1]]
  SameElement = CIM_BootConfigSetting.InstanceID="BootConfigSetting:3:0:0:vyx2i"
  SystemElement = QARN_iSCSIBootSourceSetting.InstanceID="ISCSIBootSourceSetting:3:0:0:vyx2i_1"
[SameElement[CIM_BootConfigSetting BootConfigSetting:3:0:1:vyx2i], SystemElement[QARN_iSCSIBootSourceSetting ISCSIBootSourceSetting:3:0:1:vyx2i_0]]
  SameElement = CIM_BootConfigSetting.InstanceID="BootConfigSetting:3:0:1:vyx2i"
  SystemElement = QARN_iSCSIBootSourceSetting.InstanceID="ISCSIBootSourceSetting:3:0:1:vyx2i_0"
[SameElement[CIM_BootConfigSetting BootConfigSetting:3:0:1:vyx2i], SystemElement[QARN_iSCSIBootSourceSetting ISCSIBootSourceSetting:3:0:1:vyx2i_1]]
  SameElement = CIM_BootConfigSetting.InstanceID="BootConfigSetting:3:0:1:vyx2i"
  SystemElement = QARN_iSCSIBootSourceSetting.InstanceID="ISCSIBootSourceSetting:3:0:1:vyx2i_1"
[SameElement[CIM_BootConfigSetting BootConfigSetting:5#0#0], SystemElement[QARN_XRBBootSourceSetting XRBBootSourceSetting:5#0#0]]
  SameElement = CIM_BootConfigSetting.InstanceID="BootConfigSetting:5#0#0"
  SystemElement = QARN_XRBBootSourceSetting.InstanceID="XRBBootSourceSetting:5#0#0"
[SameElement[CIM_BootConfigSetting BootConfigSetting:5#0#1], SystemElement[QARN_XRBBootSourceSetting XRBBootSourceSetting:5#0#1]]
  SameElement = CIM_BootConfigSetting.InstanceID="BootConfigSetting:5#0#1"
  SystemElement = QARN_XRBBootSourceSetting.InstanceID="XRBBootSourceSetting:5#0#1"
[SameElement[CIM_BootConfigSetting BootConfigSetting:5:0:0:vyx2fc_eth4], SystemElement[QARN_FCoEBootSourceSetting FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_0]]
  SameElement = CIM_BootConfigSetting.InstanceID="BootConfigSetting:5:0:0:vyx2fc_eth4"
  SystemElement = QARN_FCoEBootSourceSetting.InstanceID="FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_0"
[SameElement[CIM_BootConfigSetting BootConfigSetting:5:0:0:vyx2fc_eth4], SystemElement[QARN_FCoEBootSourceSetting FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_1]]
  SameElement = CIM_BootConfigSetting.InstanceID="BootConfigSetting:5:0:0:vyx2fc_eth4"
  SystemElement = QARN_FCoEBootSourceSetting.InstanceID="FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_1"
[SameElement[CIM_BootConfigSetting BootConfigSetting:5:0:0:vyx2fc_eth4], SystemElement[QARN_FCoEBootSourceSetting FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_2]]
  SameElement = CIM_BootConfigSetting.InstanceID="BootConfigSetting:5:0:0:vyx2fc_eth4"
  SystemElement = QARN_FCoEBootSourceSetting.InstanceID="FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_2"
[SameElement[CIM_BootConfigSetting BootConfigSetting:5:0:0:vyx2fc_eth4], SystemElement[QARN_FCoEBootSourceSetting FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_3]]
  SameElement = CIM_BootConfigSetting.InstanceID="BootConfigSetting:5:0:0:vyx2fc_eth4"
  SystemElement = QARN_FCoEBootSourceSetting.InstanceID="FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_3"
[SameElement[CIM_BootConfigSetting BootConfigSetting:5:0:0:vyx2fc_eth4], SystemElement[QARN_FCoEBootSourceSetting FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_4]]
  SameElement = CIM_BootConfigSetting.InstanceID="BootConfigSetting:5:0:0:vyx2fc_eth4"
  SystemElement = QARN_FCoEBootSourceSetting.InstanceID="FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_4"
[SameElement[CIM_BootConfigSetting BootConfigSetting:5:0:0:vyx2fc_eth4], SystemElement[QARN_FCoEBootSourceSetting FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_5]]
  SameElement = CIM_BootConfigSetting.InstanceID="BootConfigSetting:5:0:0:vyx2fc_eth4"
  SystemElement = QARN_FCoEBootSourceSetting.InstanceID="FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_5"
[SameElement[CIM_BootConfigSetting BootConfigSetting:5:0:0:vyx2fc_eth4], SystemElement[QARN_FCoEBootSourceSetting FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_6]]
  SameElement = CIM_BootConfigSetting.InstanceID="BootConfigSetting:5:0:0:vyx2fc_eth4"
  SystemElement = QARN_FCoEBootSourceSetting.InstanceID="FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_6"
[SameElement[CIM_BootConfigSetting BootConfigSetting:5:0:0:vyx2fc_eth4], SystemElement[QARN_FCoEBootSourceSetting FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_7]]
  SameElement = CIM_BootConfigSetting.InstanceID="BootConfigSetting:5:0:0:vyx2fc_eth4"
  SystemElement = QARN_FCoEBootSourceSetting.InstanceID="FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_7"
[SameElement[CIM_BootConfigSetting BootConfigSetting:5:0:0:vyx2i_eth4], SystemElement[QARN_iSCSIBootSourceSetting ISCSIBootSourceSetting:5:0:0:vyx2i_eth4_0]]
  SameElement = CIM_BootConfigSetting.InstanceID="BootConfigSetting:5:0:0:vyx2i_eth4"
  SystemElement = QARN_iSCSIBootSourceSetting.InstanceID="ISCSIBootSourceSetting:5:0:0:vyx2i_eth4_0"
[SameElement[CIM_BootConfigSetting BootConfigSetting:5:0:0:vyx2i_eth4], SystemElement[QARN_iSCSIBootSourceSetting ISCSIBootSourceSetting:5:0:0:vyx2i_eth4_1]]
  SameElement = CIM_BootConfigSetting.InstanceID="BootConfigSetting:5:0:0:vyx2i_eth4"
  SystemElement = QARN_iSCSIBootSourceSetting.InstanceID="ISCSIBootSourceSetting:5:0:0:vyx2i_eth4_1"
[SameElement[CIM_BootConfigSetting BootConfigSetting:5:0:1:vyx2fc_eth5], SystemElement[QARN_FCoEBootSourceSetting FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_0]]
  SameElement = CIM_BootConfigSetting.InstanceID="BootConfigSetting:5:0:1:vyx2fc_eth5"
  SystemElement = QARN_FCoEBootSourceSetting.InstanceID="FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_0"
[SameElement[CIM_BootConfigSetting BootConfigSetting:5:0:1:vyx2fc_eth5], SystemElement[QARN_FCoEBootSourceSetting FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_1]]
  SameElement = CIM_BootConfigSetting.InstanceID="BootConfigSetting:5:0:1:vyx2fc_eth5"
  SystemElement = QARN_FCoEBootSourceSetting.InstanceID="FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_1"
[SameElement[CIM_BootConfigSetting BootConfigSetting:5:0:1:vyx2fc_eth5], SystemElement[QARN_FCoEBootSourceSetting FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_2]]
  SameElement = CIM_BootConfigSetting.InstanceID="BootConfigSetting:5:0:1:vyx2fc_eth5"
  SystemElement = QARN_FCoEBootSourceSetting.InstanceID="FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_2"
[SameElement[CIM_BootConfigSetting BootConfigSetting:5:0:1:vyx2fc_eth5], SystemElement[QARN_FCoEBootSourceSetting FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_3]]
  SameElement = CIM_BootConfigSetting.InstanceID="BootConfigSetting:5:0:1:vyx2fc_eth5"
  SystemElement = QARN_FCoEBootSourceSetting.InstanceID="FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_3"
[SameElement[CIM_BootConfigSetting BootConfigSetting:5:0:1:vyx2fc_eth5], SystemElement[QARN_FCoEBootSourceSetting FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_4]]
  SameElement = CIM_BootConfigSetting.InstanceID="BootConfigSetting:5:0:1:vyx2fc_eth5"
  SystemElement = QARN_FCoEBootSourceSetting.InstanceID="FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_4"
[SameElement[CIM_BootConfigSetting BootConfigSetting:5:0:1:vyx2fc_eth5], SystemElement[QARN_FCoEBootSourceSetting FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_5]]
  SameElement = CIM_BootConfigSetting.InstanceID="BootConfigSetting:5:0:1:vyx2fc_eth5"
  SystemElement = QARN_FCoEBootSourceSetting.InstanceID="FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_5"
[SameElement[CIM_BootConfigSetting BootConfigSetting:5:0:1:vyx2fc_eth5], SystemElement[QARN_FCoEBootSourceSetting FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_6]]
  SameElement = CIM_BootConfigSetting.InstanceID="BootConfigSetting:5:0:1:vyx2fc_eth5"
  SystemElement = QARN_FCoEBootSourceSetting.InstanceID="FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_6"
[SameElement[CIM_BootConfigSetting BootConfigSetting:5:0:1:vyx2fc_eth5], SystemElement[QARN_FCoEBootSourceSetting FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_7]]
  SameElement = CIM_BootConfigSetting.InstanceID="BootConfigSetting:5:0:1:vyx2fc_eth5"
  SystemElement = QARN_FCoEBootSourceSetting.InstanceID="FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_7"
[SameElement[CIM_BootConfigSetting BootConfigSetting:5:0:1:vyx2i_eth5], SystemElement[QARN_iSCSIBootSourceSetting ISCSIBootSourceSetting:5:0:1:vyx2i_eth5_0]]
  SameElement = CIM_BootConfigSetting.InstanceID="BootConfigSetting:5:0:1:vyx2i_eth5"
  SystemElement = QARN_iSCSIBootSourceSetting.InstanceID="ISCSIBootSourceSetting:5:0:1:vyx2i_eth5_0"
[SameElement[CIM_BootConfigSetting BootConfigSetting:5:0:1:vyx2i_eth5], SystemElement[QARN_iSCSIBootSourceSetting ISCSIBootSourceSetting:5:0:1:vyx2i_eth5_1]]
  SameElement = CIM_BootConfigSetting.InstanceID="BootConfigSetting:5:0:1:vyx2i_eth5"
  SystemElement = QARN_iSCSIBootSourceSetting.InstanceID="ISCSIBootSourceSetting:5:0:1:vyx2i_eth5_1"
== CIM_OrderedComponent
[GroupComponent[CIM_BootConfigSetting BootConfigSetting:2#0#0], PartComponent[QARN_XRBBootSourceSetting XRBBootSourceSetting:2#0#0]]
  GroupComponent = CIM_BootConfigSetting.InstanceID="BootConfigSetting:2#0#0"
  PartComponent = QARN_XRBBootSourceSetting.InstanceID="XRBBootSourceSetting:2#0#0"
  AssignedSequence = 1
[GroupComponent[CIM_BootConfigSetting BootConfigSetting:2#0#1], PartComponent[QARN_XRBBootSourceSetting XRBBootSourceSetting:2#0#1]]
  GroupComponent = CIM_BootConfigSetting.InstanceID="BootConfigSetting:2#0#1"
  PartComponent = QARN_XRBBootSourceSetting.InstanceID="XRBBootSourceSetting:2#0#1"
  AssignedSequence = 1
[GroupComponent[CIM_BootConfigSetting BootConfigSetting:3#0#0], PartComponent[QARN_XRBBootSourceSetting XRBBootSourceSetting:3#0#0]]
  GroupComponent = CIM_BootConfigSetting.InstanceID="BootConfigSetting:3#0#0"
  PartComponent = QARN_XRBBootSourceSetting.InstanceID="XRBBootSourceSetting:3#0#0"
  AssignedSequence = 1
[GroupComponent[CIM_BootConfigSetting BootConfigSetting:3#0#1], PartComponent[QARN_XRBBootSourceSetting XRBBootSourceSetting:3#0#1]]
  GroupComponent = CIM_BootConfigSetting.InstanceID="BootConfigSetting:3#0#1"
  PartComponent = QARN_XRBBootSourceSetting.InstanceID="XRBBootSourceSetting:3#0#1"
  AssignedSequence = 1
[GroupComponent[CIM_BootConfigSetting BootConfigSetting:3:0:0:vyx2i], PartComponent[QARN_iSCSIBootSourceSetting ISCSIBootSourceSetting:3:0:0:vyx2i_0]]
  GroupComponent = CIM_BootConfigSetting.InstanceID="BootConfigSetting:3:0:0:vyx2i"
  PartComponent = QARN_iSCSIBootSourceSetting.InstanceID="ISCSIBootSourceSetting:3:0:0:vyx2i_0"
  AssignedSequence = 1
[GroupComponent[CIM_BootConfigSetting BootConfigSetting:3:0:0:vyx2i], PartComponent[QARN_iSCSIBootSourceSetting ISCSIBootSourceSetting:3:0:0:vyx2i_1]]
  GroupComponent = CIM_BootConfigSetting.InstanceID="BootConfigSetting:3:0:0:vyx2i"
  PartComponent = QARN_iSCSIBootSourceSetting.InstanceID="ISCSIBootSourceSetting:3:0:0:vyx2i_1"
  AssignedSequence = 2
[GroupComponent[CIM_BootConfigSetting BootConfigSetting:3:0:1:vyx2i], PartComponent[QARN_iSCSIBootSourceSetting ISCSIBootSourceSetting:3:0:1:vyx2i_0]]
  GroupComponent = CIM_BootConfigSetting.InstanceID="BootConfigSetting:3:0:1:vyx2i"
  PartComponent = QARN_iSCSIBootSourceSetting.InstanceID="ISCSIBootSourceSetting:3:0:1:vyx2i_0"
  AssignedSequence = 1
[GroupComponent[CIM_BootConfigSetting BootConfigSetting:3:0:1:vyx2i], PartComponent[QARN_iSCSIBootSourceSetting ISCSIBootSourceSetting:3:0:1:vyx2i_1]]
  GroupComponent = CIM_BootConfigSetting.InstanceID="BootConfigSetting:3:0:1:vyx2i"
  PartComponent = QARN_iSCSIBootSourceSetting.InstanceID="ISCSIBootSourceSetting:3:0:1:vyx2i_1"
  AssignedSequence = 2
[GroupComponent[CIM_BootConfigSetting BootConfigSetting:5#0#0], PartComponent[QARN_XRBBootSourceSetting XRBBootSourceSetting:5#0#0]]
  GroupComponent = CIM_BootConfigSetting.InstanceID="BootConfigSetting:5#0#0"
  PartComponent = QARN_XRBBootSourceSetting.InstanceID="XRBBootSourceSetting:5#0#0"
  AssignedSequence = 1
[GroupComponent[CIM_BootConfigSetting BootConfigSetting:5#0#1], PartComponent[QARN_XRBBootSourceSetting XRBBootSourceSetting:5#0#1]]
  GroupComponent = CIM_BootConfigSetting.InstanceID="BootConfigSetting:5#0#1"
  PartComponent = QARN_XRBBootSourceSetting.InstanceID="XRBBootSourceSetting:5#0#1"
  AssignedSequence = 1
[GroupComponent[CIM_BootConfigSetting BootConfigSetting:5:0:0:vyx2fc_eth4], PartComponent[QARN_FCoEBootSourceSetting FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_0]]
  GroupComponent = CIM_BootConfigSetting.InstanceID="BootConfigSetting:5:0:0:vyx2fc_eth4"
  PartComponent = QARN_FCoEBootSourceSetting.InstanceID="FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_0"
  AssignedSequence = 1
[GroupComponent[CIM_BootConfigSetting BootConfigSetting:5:0:0:vyx2fc_eth4], PartComponent[QARN_FCoEBootSourceSetting FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_1]]
  GroupComponent = CIM_BootConfigSetting.InstanceID="BootConfigSetting:5:0:0:vyx2fc_eth4"
  PartComponent = QARN_FCoEBootSourceSetting.InstanceID="FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_1"
  AssignedSequence = 2
[GroupComponent[CIM_BootConfigSetting BootConfigSetting:5:0:0:vyx2fc_eth4], PartComponent[QARN_FCoEBootSourceSetting FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_2]]
  GroupComponent = CIM_BootConfigSetting.InstanceID="BootConfigSetting:5:0:0:vyx2fc_eth4"
  PartComponent = QARN_FCoEBootSourceSetting.InstanceID="FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_2"
  AssignedSequence = 3
[GroupComponent[CIM_BootConfigSetting BootConfigSetting:5:0:0:vyx2fc_eth4], PartComponent[QARN_FCoEBootSourceSetting FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_3]]
  GroupComponent = CIM_BootConfigSetting.InstanceID="BootConfigSetting:5:0:0:vyx2fc_eth4"
  PartComponent = QARN_FCoEBootSourceSetting.InstanceID="FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_3"
  AssignedSequence = 4
[GroupComponent[CIM_BootConfigSetting BootConfigSetting:5:0:0:vyx2fc_eth4], PartComponent[QARN_FCoEBootSourceSetting FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_4]]
  GroupComponent = CIM_BootConfigSetting.InstanceID="BootConfigSetting:5:0:0:vyx2fc_eth4"
  PartComponent = QARN_FCoEBootSourceSetting.InstanceID="FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_4"
  AssignedSequence = 5
[GroupComponent[CIM_BootConfigSetting BootConfigSetting:5:0:0:vyx2fc_eth4], PartComponent[QARN_FCoEBootSourceSetting FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_5]]
  GroupComponent = CIM_BootConfigSetting.InstanceID="BootConfigSetting:5:0:0:vyx2fc_eth4"
  PartComponent = QARN_FCoEBootSourceSetting.InstanceID="FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_5"
  AssignedSequence = 6
[GroupComponent[CIM_BootConfigSetting BootConfigSetting:5:0:0:vyx2fc_eth4], PartComponent[QARN_FCoEBootSourceSetting FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_6]]
  GroupComponent = CIM_BootConfigSetting.InstanceID="BootConfigSetting:5:0:0:vyx2fc_eth4"
  PartComponent = QARN_FCoEBootSourceSetting.InstanceID="FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_6"
  AssignedSequence = 7
[GroupComponent[CIM_BootConfigSetting BootConfigSetting:5:0:0:vyx2fc_eth4], PartComponent[QARN_FCoEBootSourceSetting FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_7]]
  GroupComponent = CIM_BootConfigSetting.InstanceID="BootConfigSetting:5:0:0:vyx2fc_eth4"
  PartComponent = QARN_FCoEBootSourceSetting.InstanceID="FCOEBootSourceSetting:5:0:0:vyx2fc_eth4_7"
  AssignedSequence = 8
[GroupComponent[CIM_BootConfigSetting BootConfigSetting:5:0:0:vyx2i_eth4], PartComponent[QARN_iSCSIBootSourceSetting ISCSIBootSourceSetting:5:0:0:vyx2i_eth4_0]]
  GroupComponent = CIM_BootConfigSetting.InstanceID="BootConfigSetting:5:0:0:vyx2i_eth4"
  PartComponent = QARN_iSCSIBootSourceSetting.InstanceID="ISCSIBootSourceSetting:5:0:0:vyx2i_eth4_0"
  AssignedSequence = 1
[GroupComponent[CIM_BootConfigSetting BootConfigSetting:5:0:0:vyx2i_eth4], PartComponent[QARN_iSCSIBootSourceSetting ISCSIBootSourceSetting:5:0:0:vyx2i_eth4_1]]
  GroupComponent = CIM_BootConfigSetting.InstanceID="BootConfigSetting:5:0:0:vyx2i_eth4"
  PartComponent = QARN_iSCSIBootSourceSetting.InstanceID="ISCSIBootSourceSetting:5:0:0:vyx2i_eth4_1"
  AssignedSequence = 2
[GroupComponent[CIM_BootConfigSetting BootConfigSetting:5:0:1:vyx2fc_eth5], PartComponent[QARN_FCoEBootSourceSetting FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_0]]
  GroupComponent = CIM_BootConfigSetting.InstanceID="BootConfigSetting:5:0:1:vyx2fc_eth5"
  PartComponent = QARN_FCoEBootSourceSetting.InstanceID="FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_0"
  AssignedSequence = 1
[GroupComponent[CIM_BootConfigSetting BootConfigSetting:5:0:1:vyx2fc_eth5], PartComponent[QARN_FCoEBootSourceSetting FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_1]]
  GroupComponent = CIM_BootConfigSetting.InstanceID="BootConfigSetting:5:0:1:vyx2fc_eth5"
  PartComponent = QARN_FCoEBootSourceSetting.InstanceID="FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_1"
  AssignedSequence = 2
[GroupComponent[CIM_BootConfigSetting BootConfigSetting:5:0:1:vyx2fc_eth5], PartComponent[QARN_FCoEBootSourceSetting FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_2]]
  GroupComponent = CIM_BootConfigSetting.InstanceID="BootConfigSetting:5:0:1:vyx2fc_eth5"
  PartComponent = QARN_FCoEBootSourceSetting.InstanceID="FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_2"
  AssignedSequence = 3
[GroupComponent[CIM_BootConfigSetting BootConfigSetting:5:0:1:vyx2fc_eth5], PartComponent[QARN_FCoEBootSourceSetting FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_3]]
  GroupComponent = CIM_BootConfigSetting.InstanceID="BootConfigSetting:5:0:1:vyx2fc_eth5"
  PartComponent = QARN_FCoEBootSourceSetting.InstanceID="FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_3"
  AssignedSequence = 4
[GroupComponent[CIM_BootConfigSetting BootConfigSetting:5:0:1:vyx2fc_eth5], PartComponent[QARN_FCoEBootSourceSetting FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_4]]
  GroupComponent = CIM_BootConfigSetting.InstanceID="BootConfigSetting:5:0:1:vyx2fc_eth5"
  PartComponent = QARN_FCoEBootSourceSetting.InstanceID="FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_4"
  AssignedSequence = 5
[GroupComponent[CIM_BootConfigSetting BootConfigSetting:5:0:1:vyx2fc_eth5], PartComponent[QARN_FCoEBootSourceSetting FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_5]]
  GroupComponent = CIM_BootConfigSetting.InstanceID="BootConfigSetting:5:0:1:vyx2fc_eth5"
  PartComponent = QARN_FCoEBootSourceSetting.InstanceID="FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_5"
  AssignedSequence = 6
[GroupComponent[CIM_BootConfigSetting BootConfigSetting:5:0:1:vyx2fc_eth5], PartComponent[QARN_FCoEBootSourceSetting FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_6]]
  GroupComponent = CIM_BootConfigSetting.InstanceID="BootConfigSetting:5:0:1:vyx2fc_eth5"
  PartComponent = QARN_FCoEBootSourceSetting.InstanceID="FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_6"
  AssignedSequence = 7
[GroupComponent[CIM_BootConfigSetting BootConfigSetting:5:0:1:vyx2fc_eth5], PartComponent[QARN_FCoEBootSourceSetting FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_7]]
  GroupComponent = CIM_BootConfigSetting.InstanceID="BootConfigSetting:5:0:1:vyx2fc_eth5"
  PartComponent = QARN_FCoEBootSourceSetting.InstanceID="FCOEBootSourceSetting:5:0:1:vyx2fc_eth5_7"
  AssignedSequence = 8
[GroupComponent[CIM_BootConfigSetting BootConfigSetting:5:0:1:vyx2i_eth5], PartComponent[QARN_iSCSIBootSourceSetting ISCSIBootSourceSetting:5:0:1:vyx2i_eth5_0]]
  GroupComponent = CIM_BootConfigSetting.InstanceID="BootConfigSetting:5:0:1:vyx2i_eth5"
  PartComponent = QARN_iSCSIBootSourceSetting.InstanceID="ISCSIBootSourceSetting:5:0:1:vyx2i_eth5_0"
  AssignedSequence = 1
[GroupComponent[CIM_BootConfigSetting BootConfigSetting:5:0:1:vyx2i_eth5], PartComponent[QARN_iSCSIBootSourceSetting ISCSIBootSourceSetting:5:0:1:vyx2i_eth5_1]]
  GroupComponent = CIM_BootConfigSetting.InstanceID="BootConfigSetting:5:0:1:vyx2i_eth5"
  PartComponent = QARN_iSCSIBootSourceSetting.InstanceID="ISCSIBootSourceSetting:5:0:1:vyx2i_eth5_1"
  AssignedSequence = 2
== CIM_BootService
[BootService]
  CreationClassName = CIM_BootService
  Name = BootService
  SystemCreationClassName = CIM_ComputerSystem
  SystemName = <host>
  Caption = Boot Service
  Description = Boot Service
  ElementName = Boot Service
  OperationalStatus = [2]
  OperatingStatus = 1
  HealthState = 5
  CommunicationStatus = 1
  PrimaryStatus = 1
  EnabledState = 2
  Started = true
== CIM_BootServiceCapabilities
[BootServiceCapabilities]
  InstanceID = BootServiceCapabilities
  ElementName = BootServiceCapabilities
  ElementNameEditSupported = false
  BootStringsSupported = [4]
  BootCapabilitiesSupported = [0]
