# frozen_string_literal: true

require 'puppet/parameter/boolean'
require_relative '../../puppet_x/brevaki/parameters'

Puppet::Type.newtype(:brevaki_setting) do
  @doc = <<~DOC
    One setting of an INI file, set or removed by the brevaki program on the agent. Takes
    ini_setting's parameters where they mean the same. Only the setting's line changes (comments,
    blank lines, order and spacing stay), the file is replaced atomically and only when its text
    changes, and a failure leaves the file as it was and fails the resource with brevaki's message.

        brevaki_setting { 'app port':
          ensure  => present,
          path    => '/etc/app/app.ini',
          section => 'server',
          setting => 'port',
          value   => '8080',
        }
  DOC

  ensurable do
    desc 'present (the default): the setting holds value; absent: the setting is not in the file.'
    defaultvalues
    defaultto :present

    def insync?(is)
      return true if @resource[:refreshonly] || super
      # Told to add a setting only to a section that already exists, and the section is not there.
      return true if should == :present && !@resource[:force_new_section_creation] &&
                     provider.section_missing?
      !provider.changes?(self)
    end
  end

  PuppetX::Brevaki::Parameters.shared(self)

  newproperty(:value) do
    desc 'The value of the setting. White space around it is dropped, as brevaki reads it back.'
    munge do |value|
      value = value.unwrap if value.respond_to?(:unwrap)
      value.is_a?(String) ? value.strip : value.to_s
    end

    # In sync when the program's dry run would change nothing, which also covers the line's layout.
    def insync?(_is)
      return true if @resource[:refreshonly]
      !provider.changes?(self)
    end

    def should_to_s(value)
      PuppetX::Brevaki::Parameters.value_to_s(@resource, value)
    end

    def is_to_s(value) # rubocop:disable Naming/PredicateName (Puppet's name)
      PuppetX::Brevaki::Parameters.value_to_s(@resource, value)
    end
  end

  newparam(:force_new_section_creation, boolean: true, parent: Puppet::Parameter::Boolean) do
    desc 'true (the default): a missing section is added; false: the setting is added only to a ' \
         'section that exists, and a missing section leaves the resource in sync.'
    defaultto(true)
  end

  newparam(:refreshonly, boolean: true, parent: Puppet::Parameter::Boolean) do
    desc 'Edit the file only when a resource this one subscribes to changes.'
    defaultto(false)
  end

  parameters = PuppetX::Brevaki::Parameters
  headers = 'brevaki reads and writes section headers as [name]'
  indentation = 'brevaki writes a new setting without indentation'
  parameters.only_default(self, :section_prefix, '[', 'The text before the section name.', headers)
  parameters.only_default(self, :section_suffix, ']', 'The text after the section name.', headers)
  parameters.only_default(self, :indent_width, nil, 'How far to indent a new setting.', indentation)
  parameters.only_default(self, :indent_char, ' ', 'What to indent with.', indentation)

  validate do
    parameters.require_parameters(self, :path, :setting)
  end

  def refresh
    provider.apply_edit if self[:refreshonly] && provider.changes?(parameter(:ensure) || self)
  end

  autorequire(:file) do
    File.dirname(self[:path]) if self[:path]
  end
end
