# frozen_string_literal: true

require_relative '../../../puppet_x/brevaki/program'

Puppet::Type.type(:brevaki_setting).provide(:brevaki) do
  desc 'Runs the brevaki program: --get to read the setting, --check --diff to learn whether the ' \
       'edit changes the file and how, then the edit itself.'

  commands brevaki: 'brevaki'
  include PuppetX::Brevaki::Program

  def exists?
    !current_setting.nil?
  end

  def value
    current_setting || :absent
  end

  def desired_operations
    place = [resource[:path], resource[:section], resource[:setting]]
    return [['--del', *place]] if resource[:ensure] == :absent
    [['--set', *place, *[resource[:value]].compact]]
  end
end
